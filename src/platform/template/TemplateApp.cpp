#include "platform/template/TemplateApp.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "platform/frontend/FrontEnd.h"
#include "platform/services/Stores.h"
#include "platform/template/TemplateServices.h"

namespace vm::tmpl {

namespace {

// TODO: the platform's local time, to the millisecond (the hourly countdown counts fractions of a
// second). The standard library's clock stands in, as UTC.
DateTime systemTime() {
  using namespace std::chrono;
  return DateTime{duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()};
}

class Runner : public frontend::FrontEnd {
 public:
  Runner(const Options& o, const ArtLibrary& art, const AppFactory& f) : FrontEnd(art, f), opt_(o) {}
  int run();

  // script::Device: what this platform does its own way.
  std::string name() const override { return "the template"; }
  bool plays(const script::Action& a) const override {
    // TODO: screenshots, once the platform draws (desktop/App.cpp reads its pixels back).
    return !script::isOneOf<script::Screenshot>(a) && FrontEnd::plays(a);
  }
  void setDisplay(int width, int height) override {
    // TODO: size the platform's picture of the device in its window (letterboxed, top-anchored).
    stage_->setDeviceSize(width, height);
  }
  Answer answerDialog(const std::string& label) override { return answerOn(dialogs_, label); }

 private:
  bool setUp();
  void pollEvents();
  void advanceClock();
  void draw();

  Options opt_;
  TemplateSound sound_;
  MemoryStore store_;  // TODO: the platform's own storage, kept across runs
  TemplateLifecycle lifecycle_;
  TemplateWebView webView_;
  TemplateHttp http_;
  TemplateUrls urls_;
  TemplateSecrets secrets_;
  TemplateDialogs dialogs_;
  TemplateAnnouncer announcer_;
  std::unique_ptr<TemplateNotifications> notifications_;
  std::chrono::steady_clock::time_point t0_;
};

bool Runner::setUp() {
  // TODO: open the window or canvas and the GL ES 2 context, and make the renderer
  // (platform/render) over the platform's way of loading pictures and fonts.
  makeStage(opt_.displayWidth, opt_.displayHeight, systemTime);
  notifications_ = std::make_unique<TemplateNotifications>(*clock_);
  Services own;
  own.sound = &sound_;
  own.store = &store_;
  own.lifecycle = &lifecycle_;
  own.webView = &webView_;
  own.http = &http_;
  own.urls = &urls_;
  own.secrets = &secrets_;
  own.dialogs = &dialogs_;
  own.notifications = notifications_.get();
  own.announcer = &announcer_;
  // TODO: each sound's length, once the platform can tell it (a recording needs them).
  useServices(own, [](const std::string&) { return std::nullopt; });
  // TODO: the installation's own identifier, made once and kept beside the profile.
  makeAds("TEMPLATE-DEVICE");
  if (opt_.script.empty()) {
    seed(std::random_device{}());
    return true;
  }
  // A script plays on a fresh profile at a fixed moment, as on every front end.
  clock_->pin(frontend::scriptedStart());
  return loadScriptFile(opt_.script, std::cerr);
}

void Runner::pollEvents() {
  // TODO: the platform's events: a press and a release in device pixels to pointer_->press and
  // release, the back and menu keys to app_->key (through guarded()), going to the background and
  // back to app_->deactivate and activate, a new window size to setDisplay, quitting to quit().
}

void Runner::advanceClock() {
  Motion& motion = stage_->motion();
  if (scripted()) {
    // A script plays in virtual time, a frame at a time, as fast as the loop turns.
    motion.advanceTo(nextFrame());
    return;
  }
  // TODO: wait for the platform's next display frame (or an event) instead of turning at once.
  const auto real = std::chrono::steady_clock::now() - t0_;
  const auto realMicros = static_cast<Micros>(std::chrono::duration_cast<std::chrono::microseconds>(real).count());
  motion.advanceTo(std::max(motion.now(), realMicros));
}

void Runner::draw() {
  // TODO: draw the stage with the renderer into the device's picture in the window, and present it.
}

int Runner::run() {
  if (!setUp()) return 2;
  if (!scripted()) startGame();
  t0_ = std::chrono::steady_clock::now();
  int exitCode = 0;
  while (!quit_ && !lifecycle_.exitRequested) {
    pollEvents();
    if (!playScript()) {
      exitCode = 2;
      break;
    }
    if (scripted() && scriptDone() && !waiting()) break;
    advanceClock();
    notifications_->pump();
    draw();
  }
  if (script_ && script_->outcome() == script::Outcome::Failed) exitCode = std::max(exitCode, 1);
  stopGame();
  // TODO: close the window and the platform's libraries.
  return exitCode;
}

}  // namespace

int run(const Options& options, const ArtLibrary& art, const AppFactory& factory) {
  Runner r(options, art, factory);
  return r.run();
}

}  // namespace vm::tmpl
