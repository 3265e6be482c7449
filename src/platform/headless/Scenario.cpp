/*
 * Runs script text against an app on a device whose time moves only when a wait advances it. Each
 * text gets its own ScenarioDevice, which script::play drives: the display size and the missing
 * services take effect when start() builds the app, and waits, answers and ad events then act on
 * it. stop() takes the app down but leaves the device, so a restart finds the same store, clock
 * and logs. The exit status carries the worst outcome among the files.
 */
#include "platform/headless/Scenario.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace vm::headless {

// The device's sound and clock keep a reference to this stage's motion, so the stage must be made
// first and outlive them.
ScenarioDevice::ScenarioDevice(const ArtLibrary& art, AppFactory factory)
    : art_(art), factory_(std::move(factory)), stage_(std::make_unique<Stage>()), device_(stage_->motion()) {}

ScenarioDevice::~ScenarioDevice() { stop(); }

bool ScenarioDevice::plays(const script::Action& action) const {
  // The window's own commands draw pictures; there is nothing to draw here.
  return !script::isOneOf<script::Show, script::Hide, script::Screenshot, script::Quit>(action);
}

void ScenarioDevice::setDisplay(int width, int height) {
  width_ = width;
  height_ = height;
}

// The conditional picks one flag and the assignment clears it; the app sees the change only at the
// next start(), which asks for the services anew.
void ScenarioDevice::lack(script::Lacks::Service service) {
  using S = script::Lacks::Service;
  (service == S::Dialogs         ? device_.hasDialogs
   : service == S::Notifications ? device_.hasNotifications
   : service == S::Social        ? device_.hasSocial
   : service == S::Ads           ? device_.hasAds
                                 : device_.hasSecrets) = false;
}

void ScenarioDevice::start() {
  stage_->setDeviceSize(width_, height_);
  app_ = factory_(*stage_, art_, device_.services());
  stage_->root()->addChild(app_->view());
}

void ScenarioDevice::stop() {
  if (!app_) return;
  // Timers go first, so none can fire into a half-removed app; the views then leave the stage
  // before the app is destroyed.
  stage_->motion().clear();
  while (!stage_->root()->children().empty()) stage_->root()->removeChild(stage_->root()->children().back());
  app_.reset();
}

void ScenarioDevice::restart() {
  stop();
  start();
}

void ScenarioDevice::wait(double ms) { stage_->motion().advance(ms); }

script::Device::Answer ScenarioDevice::answerDialog(const std::string& label) {
  if (device_.dialogs.answer(label)) return Answer::Answered;
  return device_.dialogs.isOpen() ? Answer::NoSuchButton : Answer::NoDialog;
}

// Calls the handler directly, whether or not this id was ever scheduled.
void ScenarioDevice::notify(int id) {
  auto& n = device_.notifications;
  if (device_.hasNotifications && n.onNotification) n.onNotification(id);
}

void ScenarioDevice::reportStoreFile(const script::StoreFile& report) {
  // What the device's store reports of its file, as the real one would on opening or writing.
  StoreNotice& reported = device_.store.reported;
  // Damaged and ReadOnly add up until Ok clears both.
  switch (report.report) {
    case script::StoreFile::Report::Damaged: reported.movedAside = report.movedAside; break;
    case script::StoreFile::Report::ReadOnly: reported.readOnly = true; break;
    case script::StoreFile::Report::Ok: reported = StoreNotice{}; break;
  }
}

void ScenarioDevice::setAdReady(bool video, bool ready) {
  if (video)
    device_.ads.setVideoReady(ready);
  else
    device_.ads.setInterstitialReady(ready);
}

const std::vector<std::string>* ScenarioDevice::log(const std::string& service) const {
  if (service == "announce") return &device_.announcer.said;
  auto it = device_.logs.entries.find(service);
  // Null means the service has logged nothing since the last clear.
  return it == device_.logs.entries.end() ? nullptr : &it->second;
}

Outcome ScenarioRunner::runFile(const std::string& path, std::ostream& out) {
  std::ifstream in(path);
  if (!in) {
    out << path << ":0: cannot read the file\n";
    return Outcome::Broken;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return runText(ss.str(), path, out);
}

Outcome ScenarioRunner::runText(const std::string& text, const std::string& name, std::ostream& out) {
  ScenarioDevice device(art_, factory_);
  return script::play(text, device, out, name);
}

int runScenarioFiles(int argc, char** argv, const ArtLibrary& art, const AppFactory& factory) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " FILE...\n";
    return 2;
  }
  ScenarioRunner runner(art, factory);
  int passed = 0, failedFiles = 0;
  Outcome worst = Outcome::Passed;
  for (int i = 1; i < argc; ++i) {
    Outcome o = runner.runFile(argv[i], std::cout);
    if (o == Outcome::Passed)
      ++passed;
    else
      ++failedFiles;
    // The larger enum value counts as the worse outcome.
    if (static_cast<int>(o) > static_cast<int>(worst)) worst = o;
  }
  std::cout << passed << " passed, " << failedFiles << " failed\n";
  return static_cast<int>(worst);
}

}  // namespace vm::headless
