#include "platform/frontend/FrontEnd.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

namespace vm::frontend {

DateTime scriptedStart() { return DateTime::fromCivil(2026, 1, 1, 12, 0, 0); }

FrontEnd::~FrontEnd() = default;

// ---- Setting up ------------------------------------------------------------------------------

void FrontEnd::makeStage(int deviceWidth, int deviceHeight, PinnableClock::SystemTime systemTime) {
  stage_ = std::make_unique<Stage>(deviceWidth, deviceHeight);
  stage_->motion().setAlwaysTick(true);
  pointer_ = std::make_unique<Pointer>(*stage_);
  clock_ = std::make_unique<PinnableClock>(stage_->motion(), systemTime);
}

void FrontEnd::useServices(const Services& own, script::RecordingSound::LengthOf soundLength) {
  own_ = own;
  soundLength_ = std::move(soundLength);
}

void FrontEnd::makeAds(const std::string& deviceId) { ads_ = std::make_unique<TestAds>(*stage_, deviceId); }

void FrontEnd::seed(std::uint64_t seed) {
  seed_ = seed;
  random_.seed(seed);
}

void FrontEnd::startRecording(bool followSystemClock) {
  followSystemClock_ = followSystemClock;
  recorder_ = std::make_unique<script::Recorder>(stage_->motion());
  recorder_->setSeed(seed_);
  // The device keeps its size whatever is done to the window, as the replay's display does.
  setDisplay(stage_->deviceWidth(), stage_->deviceHeight());
  // The wall clock runs with the stage clock from here (a script's does already), so the replay
  // reads the same moments.
  clock_->pin(clock_->now());
  recorder_->setClock(clock_->now());
  recorded_ = std::make_unique<script::RecordedServices>(
      *recorder_, script::RecordedServices::Own{*own_.sound, soundLength_, *own_.store, random_, *own_.secrets,
                                                *own_.dialogs, *own_.notifications, *ads_});
  pointer_->beforeTap = [this](const std::shared_ptr<Button>& b, double px, double py) {
    recorded_->tapped(*stage_, b, std::make_pair(px, py));
  };
}

std::optional<std::string> FrontEnd::recording() const {
  if (!recorder_) return std::nullopt;
  return recorder_->text(*own_.store);
}

bool FrontEnd::loadScript(const std::string& text, const std::string& name, std::ostream& out) {
  try {
    script_ = std::make_unique<script::Executor>(script::parse(text), *this, out, name);
  } catch (const script::ParseError& e) {
    out << name << ":" << e.line << ": " << e.what() << "\n";
    return false;
  }
  return true;
}

bool FrontEnd::loadScriptFile(const std::string& path, std::ostream& out) {
  std::ifstream in(path);
  if (!in) {
    out << "velmora: cannot read " << path << "\n";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return loadScript(text.str(), path, out);
}

// ---- Running ---------------------------------------------------------------------------------

void FrontEnd::startGame() {
  Services s = own_;
  s.random = &random_;
  s.clock = clock_.get();
  if (!hasSecrets_) s.secrets = nullptr;
  if (!hasDialogs_) s.dialogs = nullptr;
  if (!hasNotifications_) s.notifications = nullptr;
  s.ads = hasAds_ ? ads_.get() : nullptr;
  s.social = hasSocial_ ? &social_ : nullptr;
  if (recorded_)
    app_ = recorded_->app(factory_(*stage_, art_, recorded_->start(*stage_, s)));
  else
    app_ = factory_(*stage_, art_, s);
  // The test ads' card is added to the stage later and so lies above the game.
  stage_->root()->addChildAt(app_->view(), 0);
  gameStarted();
}

bool FrontEnd::playScript() {
  if (!script_ || quit_) return true;
  script_->resume();
  if (script_->outcome() == script::Outcome::Broken) return false;
  if (script_->done() && !app_ && !quit_) startGame();
  return true;
}

Micros FrontEnd::nextFrame() const {
  const Micros now = stage_->motion().now();
  return waitUntil_ > now ? std::min(now + kFrame, waitUntil_) : now + kFrame;
}

void FrontEnd::followSystemClock() {
  if (!followSystemClock_) return;
  const DateTime system = clock_->system();
  if (std::llabs(system.ms - clock_->now().ms) > 1000) setClock(system);
}

void FrontEnd::stopGame() {
  pointer_->cancel();
  stage_->motion().clear();
  while (!stage_->root()->children().empty()) stage_->root()->removeChild(stage_->root()->children().back());
  app_.reset();
}

// ---- script::Device ----------------------------------------------------------------------------

bool FrontEnd::plays(const script::Action& a) const {
  using namespace script;
  // A front end's ads load and show by themselves in real time, so a script can only close a shown
  // card; its sounds have their real lengths, its store reports nothing, and no service keeps a
  // log to read; it cannot start over.
  return !isOneOf<Restart, StoreFile, SoundLength, AdReady, AdVideoEnd, ExpectLog, PrintLog, ClearLog>(a);
}

void FrontEnd::lack(script::Lacks::Service service) {
  using S = script::Lacks::Service;
  (service == S::Dialogs         ? hasDialogs_
   : service == S::Notifications ? hasNotifications_
   : service == S::Social        ? hasSocial_
   : service == S::Ads           ? hasAds_
                                 : hasSecrets_) = false;
}

void FrontEnd::setClock(const DateTime& at) {
  clock_->pin(at);
  if (recorder_) recorder_->setClock(at);
}

void FrontEnd::notify(int id) {
  if (hasNotifications_ && own_.notifications->onNotification) own_.notifications->onNotification(id);
}

void FrontEnd::tap(const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at) {
  // A script's tap by path reaches the game's button even under a shown ad.
  recordTap(button, at);
  button->tap();
}

void FrontEnd::recordTap(const std::shared_ptr<Button>& button, std::optional<std::pair<double, double>> at) {
  if (recorded_) recorded_->tapped(*stage_, button, at);
}

bool FrontEnd::show(const script::Show& show) {
  if (!art_.has(show.clip)) return false;
  DisplayPtr clip = art_.make(show.clip);
  clip->x = show.x;
  clip->y = show.y;
  stage_->root()->addChild(clip);
  return true;
}

}  // namespace vm::frontend
