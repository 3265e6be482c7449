#pragma once
// Recording a session as a scenario file, so that any session played on a front end replays on the
// headless device (velmora-headless FILE) to the same state. The recorder notes what the device is
// (display, missing services, the random source's seed and draws, the wall clock, sound lengths),
// the profile the app starts from, and every input with its time on the stage clock: taps (by a
// path that names the part, else at their point), keys, going to the background and back, ads
// readiness and their ends, dialog answers, notifications. The file ends with the profile as it
// stands when the text is made, as `expect` lines, so the replay checks itself.
//
// A front end hands the app the recording services below in place of its own (they pass every call
// on; RecordedServices makes the set) and tells the recorder what it does itself: the taps that
// reach a button, a script's clock. Times are the stage clock's, so a replay's waits fire the same
// timers in the same order; the front end must deliver sound ends on that clock too, and keep its
// wall clock running with it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/App.h"
#include "platform/script/Script.h"
#include "platform/services/TestAds.h"

namespace vm::script {

// A path of the scenario language that resolves back to `part` on this stage, or "" when none does
// (a part without a name, or one that a sibling of the same name hides).
std::string pathOf(const DisplayPtr& root, const DisplayPtr& part);

// Whole microseconds of the stage clock as `wait` reads them back exactly: 16.667, 1000, 0.001.
std::string msText(Micros us);

class Recorder {
 public:
  explicit Recorder(Motion& motion) : motion_(motion) {}

  // What the device is; before the app starts.
  void setDisplay(int width, int height);
  void lack(Lacks::Service service);
  void setSeed(std::uint64_t seed) { seed_ = seed; }
  void soundLength(const std::string& asset, double ms) { soundLengths_[asset] = ms; }
  // The wall clock reads `at` now (from here on it runs with the stage clock).
  void setClock(const DateTime& at);
  // The app starts now over this profile.
  void started(const ProfileStore& store);

  // What happens now: a tap that reaches a button (at its point in device pixels when a finger made
  // it), or a command line of the language ("key back", "ads dismiss", "dialog Yes").
  void tap(const DisplayPtr& root, const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at);
  void command(const std::string& line);
  // A profile key written from outside the app (by a script), after the start.
  void wrote(const std::string& key, const StoreValue& value);
  // The random source gave the app this value; the secrets service this text.
  void drew(double value) { draws_.push_back(value); }
  void keptSecret(const std::string& text) { secrets_.insert(text); }

  // The scenario file of the session so far, ending with the profile `store` holds now.
  std::string text(const ProfileStore& store) const;
  // How many inputs are on record: a front end that writes the file as it goes writes it again
  // when this grows.
  std::size_t inputs() const { return events_.size(); }

 private:
  void at(const std::string& line);
  Motion& motion_;
  std::vector<std::string> device_;  // display, no... lines
  std::uint64_t seed_ = 1;
  std::map<std::string, double> soundLengths_;
  std::vector<double> draws_;
  std::set<std::string> secrets_;
  std::set<std::string> startKeys_;
  struct Event {
    Micros at;
    std::string line;
  };
  std::vector<Event> events_;
  bool started_ = false;
};

// ---- The app's services as recorded ---------------------------------------------------------
class RecordingRandom : public Random {
 public:
  RecordingRandom(Random& inner, Recorder& recorder) : inner_(inner), recorder_(recorder) {}
  double next() override;

 private:
  Random& inner_;
  Recorder& recorder_;
};

// The sounds the app plays, each with the length after which the front end reports its end on the
// stage clock: the replay's sounds end at the same moments.
class RecordingSound : public Sound {
 public:
  using LengthOf = std::function<std::optional<double>(const std::string& asset)>;
  RecordingSound(Sound& inner, Recorder& recorder, LengthOf lengthOf)
      : inner_(inner), recorder_(recorder), lengthOf_(std::move(lengthOf)) {}
  ChannelPtr play(const std::string& asset) override;
  void setVolume(double v) override { inner_.setVolume(v); }
  double volume() const override { return inner_.volume(); }

 private:
  Sound& inner_;
  Recorder& recorder_;
  LengthOf lengthOf_;
};

// Secrets stay out of the replay's checks: the headless device draws its own.
class RecordingSecrets : public Secrets {
 public:
  RecordingSecrets(Secrets& inner, Recorder& recorder) : inner_(inner), recorder_(recorder) {}
  std::string randomHex(std::size_t bytes) override;

 private:
  Secrets& inner_;
  Recorder& recorder_;
};

// Every answer, whoever gives it (the player in a message box, a script).
class RecordingDialogs : public Dialogs {
 public:
  RecordingDialogs(Dialogs& inner, Recorder& recorder) : inner_(inner), recorder_(recorder) {}
  void yesNo(const std::string& title, const std::string& message, const std::string& yes, const std::string& no,
             std::function<void(const std::string&)> done) override;
  void confirm(const std::string& title, const std::string& message, const std::string& button,
               std::function<void()> dismissed) override;
  void closeAll() override { inner_.closeAll(); }

 private:
  Dialogs& inner_;
  Recorder& recorder_;
};

class RecordingNotifications : public Notifications {
 public:
  RecordingNotifications(Notifications& inner, Recorder& recorder);
  void requestPermission() override { inner_.requestPermission(); }
  void schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                const std::string& message) override {
    inner_.schedule(id, first, repeat, title, message);
  }
  void cancel(int id) override { inner_.cancel(id); }
  void cancelAll() override { inner_.cancelAll(); }

 private:
  Notifications& inner_;
};

// The test ads: when each kind finishes loading, and how each shown ad ends. A rewarded video pays
// at the end of its count and closes when the player closes it; the replay's one end (reward or
// close) comes at the close, where the game settles the reward.
class RecordingAds : public Ads {
 public:
  RecordingAds(TestAds& inner, Recorder& recorder);
  void init(const std::string& appId) override { inner_.init(appId); }
  std::string testDeviceId() const override { return inner_.testDeviceId(); }
  void loadInterstitial(const std::string& unitId) override { inner_.loadInterstitial(unitId); }
  bool interstitialReady() const override { return inner_.interstitialReady(); }
  void showInterstitial() override { inner_.showInterstitial(); }
  void loadVideo(const std::string& unitId) override { inner_.loadVideo(unitId); }
  bool videoReady() const override { return inner_.videoReady(); }
  void showVideo() override { inner_.showVideo(); }

 private:
  TestAds& inner_;
  bool rewarded_ = false;
};

// The profile as a script writes it (`store` after the start): the app's own writes go to the
// store itself and are not recorded, since the replay makes them again.
class RecordingStore : public ProfileStore {
 public:
  RecordingStore(ProfileStore& inner, Recorder& recorder) : inner_(inner), recorder_(recorder) {}
  StoreValue get(const std::string& key) const override { return inner_.get(key); }
  void set(const std::string& key, const StoreValue& v) override {
    recorder_.wrote(key, v);
    inner_.set(key, v);
  }
  std::vector<std::string> keys() const override { return inner_.keys(); }
  void flush() override { inner_.flush(); }
  StoreNotice notice() const override { return inner_.notice(); }

 private:
  ProfileStore& inner_;
  Recorder& recorder_;
};

// The app with its keys, lifecycle and screens opened by scripts recorded.
class RecordingApp : public App {
 public:
  RecordingApp(std::unique_ptr<App> inner, Recorder& recorder) : inner_(std::move(inner)), recorder_(recorder) {}
  DisplayPtr view() const override { return inner_->view(); }
  void activate() override;
  void deactivate() override;
  void key(Key key) override;
  access::Focus* focus() override { return inner_->focus(); }
  bool open(const std::string& screen) override;
  std::optional<std::string> field(const std::string& object, const std::string& name) const override {
    return inner_->field(object, name);
  }

 private:
  std::unique_ptr<App> inner_;
  Recorder& recorder_;
};

// Everything a front end needs to record its app: the recording services over its own, made once
// for the run, and what the front end tells of the taps and the start.
class RecordedServices {
 public:
  struct Own {
    Sound& sound;
    RecordingSound::LengthOf soundLength;
    ProfileStore& store;
    Random& random;
    Secrets& secrets;
    Dialogs& dialogs;
    Notifications& notifications;
    TestAds& ads;
  };
  RecordedServices(Recorder& recorder, const Own& own);
  // Notes the device as the app finds it (its size, the services it goes without: null in
  // `services`) and the profile it starts from; returns the services the app gets instead.
  Services start(const Stage& stage, Services services);
  // The app as the front end holds it: keys, lifecycle and opened screens recorded.
  std::unique_ptr<App> app(std::unique_ptr<App> app) {
    return std::make_unique<RecordingApp>(std::move(app), recorder_);
  }
  // A tap that reached a button; one on a shown ad's card is the ad's, and the ads tell how it ended.
  void tapped(const Stage& stage, const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at);
  // The profile as a script reaches it.
  ProfileStore& scriptStore() { return store_; }

 private:
  Recorder& recorder_;
  TestAds& testAds_;
  RecordingSound sound_;
  RecordingStore store_;
  RecordingRandom random_;
  RecordingSecrets secrets_;
  RecordingDialogs dialogs_;
  RecordingNotifications notifications_;
  RecordingAds ads_;
};

}  // namespace vm::script
