#pragma once
// The ads the game shows on devices without an ads network (the desktop, the web): built-in test
// cards drawn over the game on its own stage. An interstitial loads in about a second and may be
// closed after two; a rewarded video counts down 15 seconds and pays only when watched to the end.
// The card takes every tap while it is up, as a real ad's own screen does.
#include <string>

#include "platform/services/Services.h"
#include "platform/stage/Stage.h"

namespace vm {

class TestAds : public Ads {
 public:
  // deviceId: the installation's own (installationId), which the score server binds to its key.
  explicit TestAds(Stage& stage, std::string deviceId = "") : stage_(stage), deviceId_(std::move(deviceId)) {}
  void init(const std::string& appId) override { initialisedWith = appId; }
  std::string testDeviceId() const override { return deviceId_; }
  void loadInterstitial(const std::string& unitId) override;
  bool interstitialReady() const override { return interReady_; }
  void showInterstitial() override;
  void loadVideo(const std::string& unitId) override;
  bool videoReady() const override { return videoReady_; }
  void showVideo() override;
  bool cardShown() const { return card_ != nullptr; }
  // Whether the part is the shown card's own (its close button, the blocker that keeps taps away).
  bool owns(const DisplayObject& part) const { return card_ && card_->contains(&part); }
  // Closes the shown card as a tap on its close button would; nothing while it cannot be closed.
  void dismiss();
  std::string initialisedWith;
  // When an interstitial (false) or a video (true) has loaded: a recording of the session notes it.
  std::function<void(bool video)> onLoaded;

 private:
  DisplayPtr makeCard(const std::string& title, const std::string& note);
  void closeCard();
  Stage& stage_;
  std::string deviceId_;
  bool interReady_ = false, videoReady_ = false, interLoading_ = false, videoLoading_ = false;
  DisplayPtr card_;
  MotionHandle ticker_;
};

}  // namespace vm
