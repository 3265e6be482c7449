// The game killed at random moments of play, as a phone's system kills an app: the profile file
// never loses a win the game had decided, and never pays one twice.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "machine/DebugButtons.h"
#include "machine/Ledger.h"
#include "machine/Progression.h"
#include "machine/SpinHistory.h"
#include "machine/SpinInProgress.h"
#include "platform/Credits.h"
#include "platform/desktop/SqliteStore.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/script/Script.h"
#include "platform/services/Stores.h"
#include "shell/Game.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Every button a player could press now.
void buttons(const DisplayPtr& o, std::vector<std::shared_ptr<Button>>& out) {
  if (!o->visible) return;
  if (auto b = std::dynamic_pointer_cast<Button>(o))
    if (b->mouseEnabled && b->onTap && !isDebugButton(b->name)) out.push_back(b);
  for (const auto& c : o->children()) buttons(c, out);
}

// A seeded player on the profile store: straight to a machine, where most credits fall due, then
// taps, the back key, dialogs and ads at random moments of virtual time.
struct RandomPlayer {
  RandomPlayer(ProfileStore& store, std::uint64_t seed)
      : stage(1080, 1920), device(stage.motion()), player(seed * 31 + 1) {
    device.random.seed(seed);
    device.sound.lengthsMs = {{"winCountSnd", 700}};
    Services services = device.services();
    services.store = &store;
    game = std::make_unique<Game>(stage, gameArt(), services);
    stage.root()->addChild(game->view());
    stage.motion().advance(4100);
    static const char* const kMachines[] = {"gameOne", "gameFour", "gameSix", "gameEight", "gameNine"};
    game->open(kMachines[seed % 5]);
    stage.motion().advance(100);
  }
  void step() {
    stage.motion().advance(player.next() < 0.7 ? 10 + 150 * player.next() : 200 + 1800 * player.next());
    const double what = player.next();
    if (device.dialogs.isOpen()) {
      for (const char* label : {"Thank You", "OK", "NO"})
        if (device.dialogs.answer(label)) break;
    } else if (what < 0.03) {
      game->key(Key::Back);
    } else if (what < 0.06) {
      device.ads.setInterstitialReady(true);
      device.ads.dismiss();
    } else {
      std::vector<std::shared_ptr<Button>> choices;
      buttons(stage.root(), choices);
      if (!choices.empty()) choices[static_cast<std::size_t>(player.next() * choices.size())]->tap();
    }
  }
  Stage stage;
  headless::Device device;
  SeededRandom player;
  std::unique_ptr<Game> game;
};

// Plays the game on the profile file until it is killed. Says on `started` when the game is up, so
// that a kill lands in play and not in the process's start-up (which a sanitizer build or a loaded
// machine can make long). With `holdWhenDue` it says so again the first time credits are due and
// waits there for its kill: a phone's system kills an app at whatever moment, and this is the
// moment that matters, however fast or slow the machine plays.
[[noreturn]] void playUntilKilled(const std::string& path, std::uint64_t seed, int started, bool holdWhenDue) {
  desktop::SqliteStore store(path);
  RandomPlayer play(store, seed);
  const char up = 1;
  if (::write(started, &up, 1) != 1) ::_exit(3);
  for (;;) {
    if (holdWhenDue && !Ledger(store).due().empty()) {
      const char due = 2;
      if (::write(started, &due, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    }
    play.step();
  }
}

// Starts the game in a process of its own, as a phone starts the app: `play` gets the end of a pipe
// to say how far it has got, and never returns. Returns the child and the pipe's other end.
template <class Play>
pid_t startPlaying(int& said, Play play) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    play(pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  said = pipeEnds[0];
  return child;
}

// The system ends it: no destructor runs, nothing is flushed that was not.
void killPlayer(pid_t child, int said) {
  ::close(said);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

struct Account {
  std::int64_t balance, base, in, out, due;
  double level;
  bool spinInProgress;
  std::int64_t unexplained;  // what the balance holds that the spin history's totals do not explain
};

Account read(ProfileStore& so) {
  Ledger l(so);
  std::int64_t due = 0;
  for (const DueCredit& d : l.due()) due += d.amount;
  const std::int64_t balance = so.credits("balance").value_or(0);
  static Motion motion;
  static const headless::HClock clock(motion);
  return {balance,
          l.base(),
          l.in(),
          l.out(),
          due,
          so.number("levelNumber").value_or(1),
          !readSpinRecords(so).spins.empty(),
          subCredits(balance, SpinHistory(so, clock).allTime().balanceChange())};
}

// The game starts over the profile as the player would open it again; returns the account after.
Account startOver(ProfileStore& store) {
  Stage stage(1080, 1920);
  headless::Device device(stage.motion());
  Services services = device.services();
  services.store = &store;
  Game game(stage, gameArt(), services);
  stage.root()->addChild(game.view());
  return read(store);
}

Account startOver(const std::string& path) {
  desktop::SqliteStore store(path);
  return startOver(store);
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
    int said = -1;
    const pid_t child =
        startPlaying(said, [&](int tell) { playUntilKilled(path, static_cast<std::uint64_t>(kill + 1), tell, hold); });
    ASSERT_GE(child, 0);
    char up = 0;
    const bool playing = ::read(said, &up, 1) == 1;
    if (playing && hold) {
      // Every other kill lands while a credit is due (a few seconds at most to get there).
      pollfd due{said, POLLIN, 0};
      if (::poll(&due, 1, 5000) == 1 && ::read(said, &up, 1) == 1) ++heldWhileDue;
    } else if (playing) {
      ::usleep(std::uniform_int_distribution<int>(1000, 60000)(rng));
    }
    killPlayer(child, said);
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
    // A spin killed before its count ended is completed: its diamonds may complete a level, whose
    // reward is paid with the rest (two spins in play, one of them on a machine the player had left,
    // may complete a level each).
    std::int64_t owed = before.balance + before.due;
    if (before.spinInProgress)
      for (double level = before.level + 1; level <= after.level; ++level) owed += levelReward(level);
    ASSERT_TRUE(readSpinRecords(desktop::SqliteStore(path)).spins.empty());
    ASSERT_EQ(after.balance, owed > 0 ? owed : 5000);
    ASSERT_EQ(after.balance, after.base + after.in - after.out);
    // And the spin history explains the balance: every credit paid at the start is on its record,
    // once (the profile started empty, so nothing came before the totals).
    ASSERT_EQ(after.unexplained, 0);
    if (before.due > 0) ++paidOnStart;
    // A second start pays nothing more.
    const Account again = startOver(path);
    ASSERT_EQ(again.balance, after.balance);
    ASSERT_EQ(again.unexplained, 0);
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

// What a kill can leave is what the last flush wrote (each flush is one transaction of the file),
// so a kill after each flush of seeded play is a kill at every moment of it, whatever the timing.
class FlushedStore : public MemoryStore {
 public:
  void flush() override {
    MemoryStore::flush();
    flushed.push_back(values());
  }
  std::vector<std::map<std::string, StoreValue>> flushed;
};

MemoryStore storeOf(const std::map<std::string, StoreValue>& values) {
  MemoryStore s;
  for (const auto& [key, value] : values) s.set(key, value);
  return s;
}

// Seeded sessions, each on the profile the one before left, each killed after each of its flushes
// and started over: what was due is paid, no spin is left in play, and the spin history explains the
// balance. Timing plays no part, so a fault here shows on every run.
TEST(Kill, EveryMomentOfRandomPlayStartsOverToARecordThatExplainsTheBalance) {
  std::map<std::string, StoreValue> profile;  // carried from one session to the next, as the file is
  std::mt19937 rng(2);
  int moments = 0;
  for (std::uint64_t session = 1; session <= 16; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    FlushedStore store;
    for (const auto& [key, value] : profile) store.set(key, value);
    {
      RandomPlayer play(store, session);
      for (int steps = std::uniform_int_distribution<int>(5, 1000)(rng); steps > 0; --steps) play.step();
    }
    for (std::size_t f = 0; f < store.flushed.size(); ++f) {
      if (f > 0 && store.flushed[f] == store.flushed[f - 1]) continue;  // the same moment for a kill
      SCOPED_TRACE("killed after flush " + std::to_string(f + 1));
      MemoryStore killed = storeOf(store.flushed[f]);
      const Account after = startOver(killed);
      ASSERT_EQ(after.due, 0);
      ASSERT_FALSE(after.spinInProgress);
      ASSERT_EQ(after.balance, after.base + after.in - after.out);
      ASSERT_EQ(after.unexplained, 0);
      ++moments;
    }
    MemoryStore next = storeOf(store.flushed.empty() ? profile : store.flushed.back());
    startOver(next);
    profile = next.values();
  }
  std::printf("[ kill     ] %d moments of play started over\n", moments);
}

// ---- Kills held at each moment of a spin --------------------------------------------------------

// One seeded session on one profile file: the player's moves at their moments (virtual ms from the
// machine's opening), and then whatever the screens ask until nothing does.
struct Move {
  double atMs;
  std::vector<double> draws;  // queued before the move
  std::string tap;            // a part's path, or "back" for the back key
};

struct Session {
  explicit Session(const std::string& path)
      : store(path), stage(1080, 1920), device(stage.motion()), services(device.services()) {
    services.store = &store;
    game = std::make_unique<Game>(stage, gameArt(), services);
    stage.root()->addChild(game->view());
    stage.motion().advance(4100);
  }
  void tap(const std::string& path) {
    if (path == "back") return game->key(Key::Back);
    if (auto b = std::dynamic_pointer_cast<Button>(script::resolvePath(stage.root(), path));
        b && b->mouseEnabled && b->onTap)
      b->tap();
  }
  // Up to `untilMs` (from the machine's opening), the moves before it.
  void play(const std::vector<Move>& moves, double untilMs) {
    double now = 0;
    for (const Move& m : moves) {
      if (m.atMs >= untilMs) break;
      stage.motion().advance(m.atMs - now);
      now = m.atMs;
      for (double d : m.draws) device.random.queue(d);
      tap(m.tap);
    }
    stage.motion().advance(untilMs - now);
  }
  // Answers every dialog, spins a wheel on show (its draw given), collects its prize, closes a
  // level-up message, for a minute of play.
  void settle(double wheelDraw) {
    for (int i = 0; i < 600; ++i) {
      stage.motion().advance(100);
      if (device.dialogs.isOpen()) {
        for (const char* label : {"OK", "Thank You", "NO"})
          if (device.dialogs.answer(label)) break;
        continue;
      }
      if (auto wheel = std::dynamic_pointer_cast<Button>(script::resolvePath(stage.root(), "spinWheel/spinWheelBtn"));
          wheel && wheel->mouseEnabled) {
        device.random.queue(wheelDraw);
        wheel->tap();
      }
      tap("spinWheelPopUp/collectBtn");
      tap("levelUpMsg/okBtn");
    }
  }
  desktop::SqliteStore store;
  Stage stage;
  headless::Device device;
  Services services;
  std::unique_ptr<Game> game;
};

struct End {
  std::int64_t balance;
  SpinTotals totals;
  double level;
  bool operator==(const End&) const = default;
};

End endOf(Session& s) {
  const Account a = read(s.store);
  EXPECT_EQ(a.due, 0);
  EXPECT_EQ(a.balance, a.base + a.in - a.out);
  EXPECT_EQ(a.unexplained, 0);  // the record agrees with the balance
  const SpinRecords r = readSpinRecords(s.store);
  EXPECT_TRUE(r.spins.empty());
  EXPECT_FALSE(r.wheel);
  return {a.balance, s.game->main().history().allTime(), a.level};
}

std::string describe(const End& e) {
  const SpinTotals& t = e.totals;
  return "balance " + std::to_string(e.balance) + ", level " + std::to_string(e.level) + ", spins " +
         std::to_string(t.spins) + ", staked " + std::to_string(t.staked) + ", won " + std::to_string(t.won) +
         ", biggest " + std::to_string(t.biggestWin) + ", wheels " + std::to_string(t.wheels) + ", cards " +
         std::to_string(t.cardsWon) + "/" + std::to_string(t.cardsLost);
}

// A kill held at each moment of a spin that matters, then the next start: it ends where the same
// session played through without the kill ends (its twin), balance, level and totals alike. The
// twin of a kill before a card game's pick plays no card game: its stake comes back.
TEST(Kill, ASpinKilledAtAnyMomentEndsWhereItsUninterruptedTwinEnds) {
  const fs::path dir = fs::temp_directory_path() / ("velmora-phase-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    const char* machine;
    double diamonds;  // stored before the start: 49 makes the spin's diamond complete level 1
    std::vector<Move> moves;
    double killAtMs;
    double twinUntilMs;  // the twin's moves end here (a move after it is the kill's alone)
    int spins = 1;
  };
  const std::string one = "gameOne/buttonCont/spinBtn", three = "gameThree/buttonCont/spinBtn";
  const std::vector<Move> nine = {{100, {0.5, 0.5, 0.5, 0.5, 0.5}, one}};          // a win of 9 at bet 3
  const std::vector<Move> nudge = {{100, {0.5, 0.5, 0.21, 0.042, 0.335}, three}};  // nudged for 1 s
  const std::vector<Move> wheel = {{100, {0.02, 0, 0.5, 0.5}, one}, {3500, {0.76}, "spinWheel/spinWheelBtn"}};
  const std::vector<Move> cards = {{50, {}, "gameOne/buttonCont/betOneBtn"},
                                   {60, {}, "gameOne/buttonCont/betOneBtn"},
                                   {100, {0.5, 0.5, 0.5, 0.5, 0.5}, one},
                                   {2700, {}, "gameOne/DONbtn"},
                                   {2800, {0.6}, "DONGame/redBtn"}};
  // Three red 7s after a fast spin (reel 3 turns on to 4.8 s, the count ends near 5.6 s), but the
  // player leaves at once: that machine plays its spin out while machine 4 spins from 4.5 s.
  const std::vector<Move> left = {{100, {0.1, 0, 0.5, 0.5, 0.5}, one},
                                  {300, {}, "back"},
                                  {4400, {}, "lobby/iconHolder/game6"},
                                  {4500, {0.5, 0.5, 0.5, 0.5, 0.5}, "gameFour/buttonCont/spinBtn"}};
  // A wheel landed on a machine the player has left goes with the screen, as an open one does.
  const std::vector<Move> leftToWheel = {{100, {0.02, 0, 0.5, 0.5}, one}, {300, {}, "back"}};
  const Case cases[] = {
      {"reels turning", "gameOne", 0, nine, 200, 1e9},
      {"reel 1 stopped", "gameOne", 0, nine, 600, 1e9},
      {"reel 2 stopped", "gameOne", 0, nine, 1100, 1e9},
      {"reel 3 stopped", "gameOne", 0, nine, 1600, 1e9},
      {"the 200 ms before the payout", "gameOne", 0, nine, 1750, 1e9},
      {"the count", "gameOne", 0, nine, 1900, 1e9},
      {"the count, completing a level", "gameOne", 49, nine, 1900, 1e9},
      {"reels turning, completing a level", "gameOne", 49, nine, 300, 1e9},
      {"before the nudge", "gameThree", 0, nudge, 1700, 1e9},
      {"the nudge", "gameThree", 0, nudge, 2300, 1e9},
      {"after the nudge, before the payout", "gameThree", 0, nudge, 2750, 1e9},
      {"the nudge's count", "gameThree", 0, nudge, 2900, 1e9},
      {"reels turning to the wheel", "gameOne", 0, wheel, 1000, 1e9},
      {"the wheel's spin win counting", "gameOne", 0, wheel, 2000, 1e9},
      {"the wheel up, not spun", "gameOne", 0, wheel, 3000, 1e9},
      {"the wheel's turn", "gameOne", 0, wheel, 5000, 1e9},
      {"the wheel's collect", "gameOne", 0, wheel, 10000, 1e9},
      {"the card game open, no pick", "gameOne", 0, cards, 2750, 2700},
      {"the card game picked, before it closes", "gameOne", 0, cards, 3000, 1e9},
      {"a machine left in its spin, the next one's reels turning", "gameOne", 0, left, 4800, 1e9, 2},
      {"the left machine's count over, the next one's reels turning", "gameOne", 0, left, 5900, 1e9, 2},
      {"the left machine's count over, completing a level", "gameOne", 48, left, 5900, 1e9, 2},
      {"a machine left while its reels turn to the wheel", "gameOne", 0, leftToWheel, 1000, 1e9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string twinPath = (dir / ("twin" + std::to_string(n) + ".db")).string();
    const std::string killedPath = (dir / ("killed" + std::to_string(n) + ".db")).string();
    ++n;
    for (const std::string& p : {twinPath, killedPath}) {
      desktop::SqliteStore fresh(p);
      fresh.set("diamond", c.diamonds);
      fresh.flush();
    }
    End twin{};
    {
      Session s(twinPath);
      s.game->open(c.machine);
      s.play(c.moves, std::min(c.twinUntilMs, 20000.0));
      s.settle(0.76);
      twin = endOf(s);
    }
    int said = -1;
    const pid_t child = startPlaying(said, [&](int tell) {
      Session s(killedPath);
      s.game->open(c.machine);
      s.play(c.moves, c.killAtMs);
      const char held = 1;
      if (::write(tell, &held, 1) != 1) ::_exit(3);
      for (;;) ::pause();
    });
    ASSERT_GE(child, 0);
    char held = 0;
    ASSERT_EQ(::read(said, &held, 1), 1);
    killPlayer(child, said);
    Session again(killedPath);
    again.settle(0.76);
    const End recovered = endOf(again);
    EXPECT_EQ(describe(recovered), describe(twin));
    EXPECT_EQ(recovered.totals.spins, c.spins);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vm
