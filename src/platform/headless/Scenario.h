#pragma once
// The scenario runner: plays scenario files against an app on the headless device, in virtual
// time, through the script engine (platform/script). It knows nothing of the game: the app comes
// from an AppFactory. This folder is the test harness: the headless programs, the tests and the
// benchmarks link it, the shipped game does not.
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/App.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/script/Executor.h"

namespace vm::headless {

using script::Outcome;

// The headless device as scripts play it: every service recorded and scriptable, every command of
// the language played, waits run at once. The store, the clock and the logs outlive a restart.
class ScenarioDevice : public script::Device {
 public:
  ScenarioDevice(const ArtLibrary& art, AppFactory factory);
  ~ScenarioDevice() override;
  // Ends the app (its timers, tweens and screens go with it); the store and the clock stay.
  void stop();

  std::string name() const override { return "the headless device"; }
  bool plays(const script::Action& action) const override;
  Stage& stage() override { return *stage_; }
  App* app() override { return app_.get(); }
  ProfileStore& store() override { return device_.store; }
  SeededRandom& random() override { return device_.random; }
  void setDisplay(int width, int height) override;
  void lack(script::Lacks::Service service) override;
  void start() override;
  void restart() override;
  void wait(double ms) override;
  void setClock(const DateTime& at) override { device_.clock.set(at); }
  Answer answerDialog(const std::string& label) override;
  void notify(int id) override;
  void reportStoreFile(const script::StoreFile& report) override;
  void setSoundLength(const std::string& asset, double ms) override { device_.sound.lengthsMs[asset] = ms; }
  void setAdReady(bool video, bool ready) override;
  void dismissAd() override { device_.ads.dismiss(); }
  void endVideo(bool reward) override { device_.ads.endVideo(reward); }
  const std::vector<std::string>* log(const std::string& service) const override;
  void clearLogs() override {
    device_.logs.clear();
    device_.announcer.said.clear();
  }

 private:
  const ArtLibrary& art_;
  AppFactory factory_;
  std::unique_ptr<Stage> stage_;
  headless::Device device_;
  std::unique_ptr<App> app_;
  int width_ = 1080, height_ = 1920;
};

class ScenarioRunner {
 public:
  ScenarioRunner(const ArtLibrary& art, AppFactory factory) : art_(art), factory_(std::move(factory)) {}
  // Plays one file; failures and errors are written to `out` as "FILE:LINE: ...".
  Outcome runFile(const std::string& path, std::ostream& out);
  // Plays scenario text (the name is used in messages).
  Outcome runText(const std::string& text, const std::string& name, std::ostream& out);

 private:
  const ArtLibrary& art_;
  AppFactory factory_;
};

// The whole command line: plays every file, prints "N passed, N failed", returns the exit status.
int runScenarioFiles(int argc, char** argv, const ArtLibrary& art, const AppFactory& factory);

}  // namespace vm::headless
