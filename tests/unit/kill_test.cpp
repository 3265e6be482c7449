// The game killed at random moments of play, as a phone's system kills an app: the profile file
// never loses a win the game had decided, and never pays one twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "machine/Ledger.h"
#include "platform/desktop/SqliteStore.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Game.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Every button a player could press now.
void buttons(const DisplayPtr& o, std::vector<std::shared_ptr<Button>>& out) {
  if (!o->visible) return;
  if (auto b = std::dynamic_pointer_cast<Button>(o))
    if (b->mouseEnabled && b->onTap && b->name != "capabilities" && b->name != "stageHeight" && b->name != "reset")
      out.push_back(b);
  for (const auto& c : o->children()) buttons(c, out);
}

// Plays the game on the profile file until it is killed: taps, the back key, dialogs, ads.
[[noreturn]] void playUntilKilled(const std::string& path, std::uint64_t seed) {
  desktop::SqliteStore store(path);
  Stage stage(1080, 1920);
  headless::Device device(stage.motion());
  device.random.seed(seed);
  device.sound.lengthsMs = {{"winCountSnd", 700}};
  Services services = device.services();
  services.store = &store;
  Game game(stage, gameArt(), services);
  stage.root()->addChild(game.view());
  SeededRandom player(seed * 31 + 1);
  for (;;) {
    stage.motion().advance(player.next() < 0.7 ? 10 + 150 * player.next() : 200 + 1800 * player.next());
    const double what = player.next();
    if (device.dialogs.isOpen()) {
      for (const char* label : {"Thank You", "OK", "NO"})
        if (device.dialogs.answer(label)) break;
    } else if (what < 0.03) {
      game.key(Key::Back);
    } else if (what < 0.06) {
      device.ads.setInterstitialReady(true);
      device.ads.dismiss();
    } else {
      std::vector<std::shared_ptr<Button>> choices;
      buttons(stage.root(), choices);
      if (!choices.empty()) choices[static_cast<std::size_t>(player.next() * choices.size())]->tap();
    }
  }
}

struct Account {
  std::int64_t balance, base, in, out, due;
};

Account read(ProfileStore& so) {
  Ledger l(so);
  std::int64_t due = 0;
  for (const DueCredit& d : l.due()) due += d.amount;
  return {static_cast<std::int64_t>(so.number("balance").value_or(0)), l.base(), l.in(), l.out(), due};
}

// The game starts over the file as the player would open it again; returns the account after.
Account startOver(const std::string& path) {
  desktop::SqliteStore store(path);
  Stage stage(1080, 1920);
  headless::Device device(stage.motion());
  Services services = device.services();
  services.store = &store;
  Game game(stage, gameArt(), services);
  stage.root()->addChild(game.view());
  return read(store);
}

TEST(Kill, AKilledGamePaysEveryCreditDueOnceAtItsNextStart) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-kill-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "profile.db").string();
  std::mt19937 rng(11);
  int paidOnStart = 0;
  for (int kill = 0; kill < 300; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) playUntilKilled(path, static_cast<std::uint64_t>(kill + 1));
    ::usleep(std::uniform_int_distribution<int>(2000, 40000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    Account before{};
    {
      desktop::SqliteStore store(path);
      ASSERT_TRUE(store.movedAside().empty());
      if (!store.number("ledgerBase")) continue;  // killed before the first start-up was written
      before = read(store);
    }
    // Every change of the balance was booked in the flush that made it.
    ASSERT_EQ(before.balance, before.base + before.in - before.out);
    // The next start pays what was due, all of it, and the account still adds up.
    const Account after = startOver(path);
    ASSERT_EQ(after.due, 0);
    // (A player left with nothing starts again from 5,000, as every start has it.)
    const std::int64_t owed = before.balance + before.due;
    ASSERT_EQ(after.balance, owed > 0 ? owed : 5000);
    ASSERT_EQ(after.balance, after.base + after.in - after.out);
    if (before.due > 0) ++paidOnStart;
    // A second start pays nothing more.
    const Account again = startOver(path);
    ASSERT_EQ(again.balance, after.balance);
  }
  // The kills landed while credits were due often enough to mean something.
  EXPECT_GT(paidOnStart, 20);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vm
