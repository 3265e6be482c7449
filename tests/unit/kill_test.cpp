// The game killed at random moments of play, as a phone's system kills an app: the profile file
// never loses a win the game had decided, and never pays one twice.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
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

// Plays the game on the profile file until it is killed: taps, the back key, dialogs, ads. Says on
// `started` when the game is up, so that a kill lands in play and not in the process's start-up
// (which a sanitizer build or a loaded machine can make long). With `holdWhenDue` it says so again
// the first time credits are due and waits there for its kill: a phone's system kills an app at
// whatever moment, and this is the moment that matters, however fast or slow the machine plays.
[[noreturn]] void playUntilKilled(const std::string& path, std::uint64_t seed, int started, bool holdWhenDue) {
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
  stage.motion().advance(4100);
  // Straight to a machine, where most credits fall due; the player wanders from there.
  static const char* const kMachines[] = {"gameOne", "gameFour", "gameSix", "gameEight", "gameNine"};
  game.open(kMachines[seed % 5]);
  stage.motion().advance(100);
  const char up = 1;
  if (::write(started, &up, 1) != 1) ::_exit(3);
  for (;;) {
    if (holdWhenDue && !Ledger(store).due().empty()) {
      const char due = 2;
      if (::write(started, &due, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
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
  int paidOnStart = 0, heldWhileDue = 0;
  for (int kill = 0; kill < 300; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const bool hold = kill % 2 == 1;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      playUntilKilled(path, static_cast<std::uint64_t>(kill + 1), pipeEnds[1], hold);
    }
    ::close(pipeEnds[1]);
    char up = 0;
    const bool playing = ::read(pipeEnds[0], &up, 1) == 1;
    if (playing && hold) {
      // Every other kill lands while a credit is due (a few seconds at most to get there).
      pollfd due{pipeEnds[0], POLLIN, 0};
      if (::poll(&due, 1, 5000) == 1 && ::read(pipeEnds[0], &up, 1) == 1) ++heldWhileDue;
    } else if (playing) {
      ::usleep(std::uniform_int_distribution<int>(1000, 60000)(rng));
    }
    ::close(pipeEnds[0]);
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
  std::printf(
      "[ kill     ] %d of 300 kills left credits due (%d of them held there), all paid once at the next "
      "start\n",
      paidOnStart, heldWhileDue);
  // Half the kills waited for a credit due; nearly every one of them found one.
  EXPECT_GT(heldWhileDue, 120);
  EXPECT_GE(paidOnStart, heldWhileDue);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vm
