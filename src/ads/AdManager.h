#pragma once
// The one object that talks to the ads service: picks an ad account at start, keeps an interstitial
// and a rewarded video requested, shows them when asked and reports a rewarded video's outcome.
#include <optional>
#include <string>

#include "platform/Inspect.h"
#include "platform/services/Services.h"

namespace vm {

// The ad-unit identifiers of one ad account.
struct AdAccount {
  std::string banner, inter, video;
};

// What the ad manager reports to the app object (`prntMain`).
class AdHost {
 public:
  virtual ~AdHost() = default;
  virtual void onVideoAdFinished(double value) = 0;
  virtual void showToast() = 0;
};

class AdManager {
 public:
  // ads may be null: the device offers no ads service.
  AdManager(AdHost& host, Ads* ads, Random& random, AdAccount orvik, AdAccount tamsel);
  ~AdManager();
  AdManager(const AdManager&) = delete;
  AdManager& operator=(const AdManager&) = delete;

  void meOnStage();
  void loadInterAds();
  void showInterAds();
  void showVideo(double before, double after);

  void onInterDismissed();
  void onRewardedVideoStarted();
  void onRewardedVideoRewarded();
  void onRewardedVideoClosed();

  void inspect(Fields& f) const;
  std::optional<std::string> field(const std::string& name) const;

 private:
  std::string selectedPerson;  // the ad account drawn at start: "orvik" or "tamsel"
  double valueBeforeView = 0;  // what a video cut short reports
  double valueAfterView = 0;   // what a video watched to its end reports
  bool admobRewarded = false;
  const AdAccount& account() const { return selectedPerson == "orvik" ? orvik_ : tamsel_; }
  void loadAdmobVideo();
  AdHost& prntMain_;
  Ads* ads_;
  Random& random_;
  AdAccount orvik_, tamsel_;
};

}  // namespace vm
