// The determinism check: one fixed, long, seeded session of the whole game (lobby, every machine,
// bonuses, ads, dialogs, the back key) played headless, reduced to one hash of everything it
// produced: the profile after every step, the machines' stops at every step, and every entry of
// every service log. The expected hash is a golden value: any change that alters what a replay
// does shows at once, and the same value must come out of every build (g++ and libstdc++, the
// sanitizers, clang and libc++).
//
//   velmora-determinism            prints the hash
//   velmora-determinism --check    exits 1 unless it is the golden value
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine/DebugButtons.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Game.h"
#include "shell/Main.h"

namespace {

// Change only on purpose, when a change of the game's behaviour is meant to alter replays; say so
// in the commit.
constexpr std::uint64_t kGolden = 0x374770544ccadb03;

constexpr double kSessionMs = 2 * 3600 * 1000;  // two hours of play
constexpr std::uint64_t kGameSeed = 7, kPlayerSeed = 2026;

struct Hash {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  void add(const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // a separator, so "ab"+"c" differs from "a"+"bc"
  }
};

bool shown(const vm::DisplayObject* o) {
  for (; o; o = o->parent())
    if (!o->visible) return false;
  return true;
}

// Every button a player could press now, in display order.
void buttons(const vm::DisplayPtr& o, std::vector<std::shared_ptr<vm::Button>>& out) {
  if (!o->visible) return;
  if (auto b = std::dynamic_pointer_cast<vm::Button>(o))
    if (b->mouseEnabled && b->onTap) out.push_back(b);
  for (const auto& c : o->children()) buttons(c, out);
}

std::uint64_t play() {
  using namespace vm;
  Stage stage(1080, 1920);
  headless::Device device(stage.motion());
  device.random.seed(kGameSeed);
  device.sound.lengthsMs = {{"winCountSnd", 700}, {"spinSnd", 1500}, {"winEndSnd", 900}};
  Main game(stage, gameArt(), device.services());
  stage.root()->addChild(game.view());
  SeededRandom player(kPlayerSeed);
  Hash hash;
  for (double t = 0; t < kSessionMs;) {
    const double gap = player.next() < 0.6 ? 10 + 190 * player.next() : 200 + 2800 * player.next();
    stage.motion().advance(gap);
    t += gap;
    const double what = player.next();
    if (device.dialogs.isOpen()) {
      // Every dialog has a button other than the exit's YES: "Thank You", "OK" or "NO".
      for (const char* label : {"Thank You", "OK", "NO"})
        if (device.dialogs.answer(label)) break;
    } else if (what < 0.04) {
      if (device.lifecycle.onKey) device.lifecycle.onKey(Key::Back);
    } else if (what < 0.08) {
      device.ads.setInterstitialReady(true);
      device.ads.setVideoReady(player.next() < 0.5);
    } else if (what < 0.10) {
      device.ads.dismiss();
      device.ads.endVideo(player.next() < 0.7);
    } else {
      std::vector<std::shared_ptr<Button>> choices;
      buttons(stage.root(), choices);
      std::erase_if(choices, [](const std::shared_ptr<Button>& b) {
        // The debug buttons stretch the screen until the controls are off it.
        return isDebugButton(b->name) || !shown(b.get());
      });
      if (!choices.empty()) choices[static_cast<std::size_t>(player.next() * choices.size())]->tap();
    }
    ProfileStore& so = device.store;
    hash.add(std::to_string(static_cast<long long>(t)));
    for (const char* key : {"balance", "diamond", "levelNumber"}) hash.add(std::to_string(so.number(key).value_or(-1)));
    if (const auto& m = game.gameOnePage())
      for (int r = 1; r <= 3; ++r) hash.add(std::to_string(m->stop(r).value_or(-99)));
  }
  long spins = 0;
  for (const auto& e : device.logs.entries["sound"]) spins += e == "play spinSnd";
  std::printf("%ld spins, balance %.0f, level %.0f, %zu log entries\n", spins,
              device.store.number("balance").value_or(0), device.store.number("levelNumber").value_or(0),
              device.logs.entries["sound"].size() + device.logs.entries["ads"].size());
  for (const auto& [service, entries] : device.logs.entries) {
    hash.add(service);
    for (const auto& e : entries) hash.add(e);
  }
  return hash.h;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  const std::uint64_t h = play();
  std::printf("session hash %016llx\n", static_cast<unsigned long long>(h));
  if (!check) return 0;
  if (h == kGolden) {
    std::printf("1 passed, 0 failed\n");
    return 0;
  }
  std::printf("expected %016llx: the replay changed\n0 passed, 1 failed\n", static_cast<unsigned long long>(kGolden));
  return 1;
}
