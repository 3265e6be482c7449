#pragma once
// The session the calm-motion tests play, on the headless device: machine 1 open one diamond short
// of level 2, and a spin queued that runs fast into a mega win (three jackpots) whose count end
// completes the level. The unit tests read what it counts and moves; the desktop tests draw it.
#include <memory>

#include "platform/headless/HeadlessServices.h"
#include "platform/script/Script.h"
#include "shell/Game.h"

namespace vm::testing {

struct BigWinSession {
  Stage stage;
  headless::Device device{stage.motion()};
  std::unique_ptr<App> app;

  BigWinSession(int width, int height, bool calm) : stage(width, height) {
    device.hasAds = false;
    device.store.set("calmMotion", calm);
    device.store.set("diamond", 49.0);
    app = makeGame(stage, gameArt(), device.services());
    stage.root()->addChild(app->view());
    stage.motion().advance(4600);
    app->open("gameOne");
    stage.motion().advance(600);
  }
  DisplayPtr at(const std::string& path) const { return script::resolvePath(stage.root(), path); }
  // Taps a button by its path; false when there is none.
  bool tap(const std::string& path) {
    auto b = std::dynamic_pointer_cast<Button>(at(path));
    return b && b->tap();
  }
  // Queues the draws of a spin and taps Spin.
  bool spin(std::initializer_list<double> draws) {
    for (double v : draws) device.random.queue(v);
    return tap("gameOne/buttonCont/spinBtn");
  }
  bool spinIntoMegaWin() { return spin({0.125, 0.3, 0.0, 0.0, 0.0}); }
};

}  // namespace vm::testing
