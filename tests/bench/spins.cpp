// Full spins of a machine screen in virtual time: every timer, tween and count of the real game runs,
// only the clock is simulated. Prints spins per second of one core, the virtual time played, and the
// memory of the process at spin 1,000 and at the end.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/headless/HeadlessServices.h"
#include "shell/Game.h"

namespace {

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long spins = argc > 1 ? std::stol(argv[1]) : 100000;
  vm::Stage stage(1080, 1920);
  vm::headless::Device device(stage.motion());
  device.random.seed(20261223);
  // The count sound ends and loops as on a device.
  device.sound.lengthsMs["winCountSnd"] = 400;
  device.store.set("balance", 1e12);
  vm::Game app(stage, vm::gameArt(), device.services());
  stage.root()->addChild(app.view());
  stage.motion().advance(4000);

  long rssAt1000 = 0, wheels = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const vm::Micros v0 = stage.motion().now();
  for (long i = 0; i < spins; ++i) {
    if (i % 1000 == 0) {
      // Every thousand spins the player goes back to the lobby and takes the next machine.
      if (i > 0) {
        app.main().gotoLobby();
        stage.motion().advance(4000);
      }
      app.main().openGame(static_cast<int>(i / 1000 % 9) + 1);
    }
    auto machine = app.main().gameOnePage();
    auto spin = machine->view()->childAs<vm::Button>("buttonCont/spinBtn");
    spin->tap();
    // A spin ends when the buttons come back. A wheel stop keeps them off until its prize is
    // collected: the bench spins the wheel and collects, as a player would.
    for (int step = 0; !spin->mouseEnabled; ++step) {
      stage.motion().advance(100);
      if (machine->wheel())
        if (auto b = machine->wheel()->view()->childAs<vm::Button>("spinWheelBtn")) b->tap();
      if (machine->wheelPrize()) {
        machine->collectSpinPrize();
        ++wheels;
      }
    }
    device.logs.clear();
    if (i == 999) rssAt1000 = statusKb("VmRSS");
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double virt = static_cast<double>(stage.motion().now() - v0) / 1e6;
  std::printf("spins: %ld in %.2f s of one core, %.0f spins/s (goal 10000)\n", spins, wall, spins / wall);
  std::printf("virtual time played: %.0f s (%.0f x real time); wheel stops collected: %ld\n", virt, virt / wall,
              wheels);
  std::printf("memory: RSS %ld kB at spin 1000, %ld kB at spin %ld, peak %ld kB (goal 65536 kB, no growth)\n",
              rssAt1000, statusKb("VmRSS"), spins, statusKb("VmHWM"));
  return 0;
}
