#pragma once
// What every front end does the same way, so that each platform's runner keeps only what its
// platform does differently (a window or a canvas, its input, its services):
//   - the stage, the pointer, the game's seeded random source and the pinnable wall clock;
//   - the services the platform does not provide itself: the built-in test ads, social;
//   - starting the app over the platform's services, without those a script says are missing;
//   - recording the session as a scenario file (--record, ?record);
//   - playing a script: this is the script engine's device, stepped a frame of virtual time at a
//     time between the platform's own frames.
// A platform makes, in order: the stage (makeStage), its own services (useServices), the ads
// (makeAds); then it starts the recording when asked, loads a script or starts the game, and from
// then on drives the clock and draws. platform/template is the smallest such front end.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/App.h"
#include "platform/frontend/Clock.h"
#include "platform/script/Executor.h"
#include "platform/script/Recorder.h"
#include "platform/services/TestAds.h"

namespace vm::frontend {

// A display frame of virtual time: what a scripted run advances at a time.
constexpr Micros kFrame = 1000000 / 60;

// The moment a scripted run's wall clock starts at, on every front end.
DateTime scriptedStart();

// The social service of a device without one: it offers sign-in and notes what the game set up.
class RecordingSocial : public Social {
 public:
  bool offersSignIn() const override { return true; }
  void init(const std::string& appId, const std::string&) override { initialisedWith = appId; }
  std::string initialisedWith;
};

class FrontEnd : public script::Device {
 public:
  FrontEnd(const ArtLibrary& art, AppFactory factory) : art_(art), factory_(std::move(factory)) {}
  ~FrontEnd() override;

  // ---- script::Device: what is the same on every front end. A front end names itself, says what
  // it cannot play beyond what none of them plays (plays), sizes its display and answers dialogs.
  bool plays(const script::Action& action) const override;
  Stage& stage() override { return *stage_; }
  App* app() override { return app_.get(); }
  ProfileStore& store() override { return recorded_ ? recorded_->scriptStore() : *own_.store; }
  SeededRandom& random() override { return random_; }
  void lack(script::Lacks::Service service) override;
  void start() override { startGame(); }
  void wait(double ms) override { waitUntil_ = stage_->motion().now() + msToMicros(ms); }
  bool waiting() const override { return stage_->motion().now() < waitUntil_; }
  void setClock(const DateTime& at) override;
  void notify(int id) override;
  void dismissAd() override { ads_->dismiss(); }
  void tap(const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at) override;
  bool show(const script::Show& show) override;
  void quit() override { quit_ = true; }

  // The session so far as a scenario file, ending with the profile as it stands; nullopt when the
  // session is not recorded.
  std::optional<std::string> recording() const;
  bool recordingOn() const { return recorder_ != nullptr; }
  // Inputs recorded so far (taps, keys, answers, ...).
  std::size_t recordingInputs() const { return recorder_ ? recorder_->inputs() : 0; }

 protected:
  // A script's answer to the dialog open in the platform's own service (one with answer(label) and
  // isOpen()).
  template <class PlatformDialogs>
  static Answer answerOn(PlatformDialogs& dialogs, const std::string& label) {
    if (dialogs.answer(label)) return Answer::Answered;
    return dialogs.isOpen() ? Answer::NoSuchButton : Answer::NoDialog;
  }

  // ---- Setting up, in this order.
  // The stage at the device's size, its clock ticking every frame, the pointer and the wall clock.
  void makeStage(int deviceWidth, int deviceHeight, PinnableClock::SystemTime systemTime);
  // The platform's services: sound, store, lifecycle, web view, HTTP, links, secrets, dialogs and
  // notifications (random, clock, ads and social come from here). soundLength: how long a sound
  // plays, for a recording.
  void useServices(const Services& own, script::RecordingSound::LengthOf soundLength);
  // The test ads, telling the game this installation's device identifier.
  void makeAds(const std::string& deviceId);
  // Where the game's draws start (a script may reseed them).
  void seed(std::uint64_t seed);
  // The session recorded from here; followSystemClock: a player's session, whose wall clock is set
  // anew when the system's jumps (followSystemClock()).
  void startRecording(bool followSystemClock);
  // The script to play, from its text or its file; false, with why written to `out`, when it cannot
  // be read.
  bool loadScript(const std::string& text, const std::string& name, std::ostream& out);
  bool loadScriptFile(const std::string& path, std::ostream& out);

  // ---- Running.
  // Makes the app over the platform's services and puts it at the bottom of the stage.
  void startGame();
  // Plays the script's commands until one waits; one that only sets a profile up leaves the game
  // running on it at its end. False when the script broke (a bad line, a command not played here).
  bool playScript();
  bool scripted() const { return script_ != nullptr; }
  bool scriptDone() const { return !script_ || script_->done(); }
  // A scripted run's next moment of virtual time: a frame on, or the end of the wait if sooner.
  Micros nextFrame() const;
  // A player's recording: when the system's clock has gone its own way (the machine slept, the
  // page was in the background), the recording says where the wall clock stands now.
  void followSystemClock();
  // A tap the platform hands a button itself (not through the pointer): a recording notes it.
  void recordTap(const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at);
  // Called once the app is on the stage, for what the platform hooks to it.
  virtual void gameStarted() {}
  // The app goes, before the services and the stage do: its screens hold their channels and handlers.
  void stopGame();

  const ArtLibrary& art_;
  AppFactory factory_;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<Pointer> pointer_;
  std::unique_ptr<PinnableClock> clock_;
  SeededRandom random_;     // the one the game holds, for the whole run: a script reseeds it in place
  std::uint64_t seed_ = 1;  // where random_ started
  std::unique_ptr<TestAds> ads_;
  RecordingSocial social_;
  Services own_;
  bool hasDialogs_ = true, hasNotifications_ = true, hasSocial_ = true, hasSecrets_ = true, hasAds_ = true;
  std::unique_ptr<App> app_;

  std::unique_ptr<script::Executor> script_;
  Micros waitUntil_ = 0;  // the end of the script's wait
  bool quit_ = false;

 private:
  script::RecordingSound::LengthOf soundLength_;
  std::unique_ptr<script::Recorder> recorder_;
  std::unique_ptr<script::RecordedServices> recorded_;
  bool followSystemClock_ = false;
};

}  // namespace vm::frontend
