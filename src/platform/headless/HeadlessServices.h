#pragma once
// Headless implementations of every service: each records its calls in a log that scenario files
// read ("sound play spinSnd", "ads showInterstitial"), and each can be scripted (random values,
// the wall clock, ads readiness, dialog answers). Everything runs off the stage's virtual clock.
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/motion/Motion.h"
#include "platform/services/DialogQueue.h"
#include "platform/services/Services.h"
#include "platform/services/Stores.h"

namespace vm::headless {

// One log per service, in call order.
struct Logs {
  std::map<std::string, std::vector<std::string>> entries;
  void add(const std::string& service, const std::string& entry) { entries[service].push_back(entry); }
  void clear() { entries.clear(); }
};

class HSound : public Sound {
 public:
  HSound(Logs& logs, Motion& motion) : logs_(logs), motion_(motion) {}
  ChannelPtr play(const std::string& asset) override;
  void setVolume(double v) override;
  double volume() const override { return volume_; }
  // How long each asset plays before its end notice; assets without a length never end by themselves.
  std::map<std::string, double> lengthsMs;

 private:
  Logs& logs_;
  Motion& motion_;
  double volume_ = 1;
};

class HLifecycle : public Lifecycle {
 public:
  explicit HLifecycle(Logs& logs) : logs_(logs) {}
  void keepAwake(bool on) override { logs_.add("lifecycle", on ? "keepAwake on" : "keepAwake off"); }
  void exit() override {
    exited = true;
    logs_.add("lifecycle", "exit");
  }
  bool exited = false;

 private:
  Logs& logs_;
};

class HWebView : public WebView {
 public:
  explicit HWebView(Logs& logs) : logs_(logs) {}
  void open(const std::string& url, int x, int y, int w, int h) override;
  void dispose() override { logs_.add("webview", "dispose"); }

 private:
  Logs& logs_;
};

class HHttp : public Http {
 public:
  explicit HHttp(Logs& logs) : logs_(logs) {}
  // The log never holds the installation's secret key.
  void post(const std::string& url, const std::string& body) override;

 private:
  Logs& logs_;
};

class HUrls : public UrlOpener {
 public:
  explicit HUrls(Logs& logs) : logs_(logs) {}
  void open(const std::string& url) override { logs_.add("url", "open " + url); }

 private:
  Logs& logs_;
};

// Native dialogs in turn; the script answers the shown one by a button label (answer()). Each is
// logged when it is shown: "yesno TITLE|MESSAGE|YES|NO", "confirm TITLE|MESSAGE|BUTTON", and
// "close TITLE" when the app goes with it unanswered.
class HDialogs : public DialogQueue {
 public:
  explicit HDialogs(Logs& logs) : logs_(logs) {}

 protected:
  void present(const Dialog& d) override;
  void withdraw(const Dialog& d, bool answered) override;

 private:
  Logs& logs_;
};

class HNotifications : public Notifications {
 public:
  explicit HNotifications(Logs& logs) : logs_(logs) {}
  void requestPermission() override { logs_.add("notifications", "permission"); }
  void schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                const std::string& message) override;
  void cancel(int id) override;
  void cancelAll() override;
  std::map<int, DateTime> scheduled;

 private:
  Logs& logs_;
};

class HAds : public Ads {
 public:
  explicit HAds(Logs& logs) : logs_(logs) {}
  void init(const std::string& appId) override { logs_.add("ads", "init " + appId); }
  std::string testDeviceId() const override { return "HEADLESS-TEST-DEVICE"; }
  void loadInterstitial(const std::string& unitId) override { logs_.add("ads", "loadInterstitial " + unitId); }
  bool interstitialReady() const override { return interstitialReady_; }
  void showInterstitial() override;
  void loadVideo(const std::string& unitId) override { logs_.add("ads", "loadVideo " + unitId); }
  bool videoReady() const override { return videoReady_; }
  void showVideo() override;

  // Script side.
  void setInterstitialReady(bool r) { interstitialReady_ = r; }
  void setVideoReady(bool r) { videoReady_ = r; }
  bool dismiss();                  // the shown interstitial is dismissed
  bool endVideo(bool withReward);  // the shown video ends

 private:
  Logs& logs_;
  bool interstitialReady_ = false, videoReady_ = false;
  bool interstitialShown_ = false, videoShown_ = false;
};

class HSocial : public Social {
 public:
  explicit HSocial(Logs& logs) : logs_(logs) {}
  bool offersSignIn() const override { return true; }
  void init(const std::string& appId, const std::string& second) override {
    logs_.add("social", "init " + appId + (second.empty() ? "" : " " + second));
  }

 private:
  Logs& logs_;
};

// Queued values first, then a seeded generator.
using HRandom = SeededRandom;

// Deterministic secrets for replayable tests; a real device draws them from the system's entropy.
class HSecrets : public Secrets {
 public:
  std::string randomHex(std::size_t bytes) override;

 private:
  std::mt19937_64 gen_{0x5eed};
};

// The wall clock runs with virtual time from a set moment.
class HClock : public WallClock {
 public:
  explicit HClock(Motion& motion) : motion_(motion) {}
  DateTime now() const override;
  void set(const DateTime& t);

 private:
  Motion& motion_;
  DateTime base_ = DateTime::fromCivil(2026, 1, 1, 12, 0, 0);
  Micros setAt_ = 0;
};

// What the game said, in order; scenarios read it as the log "announce". It is kept beside the
// services' logs, not in them: what the game says is not what it does, and the determinism hash
// of every log stays the play's.
class HAnnouncer : public Announcer {
 public:
  void announce(const std::string& text) override { said.push_back(text); }
  std::vector<std::string> said;
};

// All services of one headless device. The store and clock outlive a restart of the app.
struct Device {
  explicit Device(Motion& motion);
  Logs logs;
  HSound sound;
  MemoryStore store;
  HLifecycle lifecycle;
  HWebView webView;
  HHttp http;
  HUrls urls;
  HDialogs dialogs;
  HNotifications notifications;
  HAds ads;
  HSocial social;
  HRandom random;
  HClock clock;
  HSecrets secrets;
  HAnnouncer announcer;
  bool hasDialogs = true, hasNotifications = true, hasSocial = true, hasAds = true, hasSecrets = true;
  Services services();
};

}  // namespace vm::headless
