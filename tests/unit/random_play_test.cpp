// Random play: a seeded player taps whatever button the screen offers, at random moments, presses the
// back key, answers the native dialogs, sends the app to the background and lets the ads play out,
// while the test keeps its own account of every credit from the game's rules and watches the guards
// that keep one spin at a time. What it holds to, all the time:
// - nothing escapes the game as an exception;
// - from a spin's start until its own count has ended (with a wheel landing: until the wheel prize's
//   count has ended) spin, bet one and max bet ignore taps, no second spin starts and the bet stays;
// - every balance write is a spin's debit at the bet the rules take, a card game's stake of the latest
//   counted win with no count running, the hourly bonus count, or a count end of exactly a credit the
//   rules pay (a spin's stops valued with double time and a pending pick, a wheel segment times the
//   spin's bet, twice a card game's stake on a right pick, level x 100, the 10,000 gift); every such
//   credit arrives, once;
// - "No Credits" is offered only at a balance of 3 or less;
// - once no count runs, the machine's credit display and the lobby's show the stored balance;
// - whenever no count runs and nothing is due, the balance differs from where it started by the
//   history's won - staked plus what came from outside play (hourly bonus, gifts, level rewards).
//
//   velmora-unit --gtest_filter='RandomPlay.*'
//   VELMORA_SOAK_HOURS=5 VELMORA_SOAK_SEEDS=100 velmora-unit --gtest_filter='RandomPlay.*'
//   (virtual hours of play per seed, and how many seeds, for a long local soak)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bonus/DONGame.h"
#include "bonus/SpinWheel.h"
#include "catalogue/bonus.h"
#include "catalogue/gifts.h"
#include "catalogue/machines.h"
#include "catalogue/progression.h"
#include "machine/DebugButtons.h"
#include "machine/Evaluator.h"
#include "machine/Format.h"
#include "machine/SpinHistory.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Game.h"

namespace vm {
namespace {

// ---- How much to play ---------------------------------------------------------------------------

constexpr int kSeeds = 8;
constexpr double kMinutesPerSeed = 45;  // virtual minutes of play per seed in an ordinary run

double minutesPerSeed() {
  if (const char* soak = std::getenv("VELMORA_SOAK_HOURS")) {
    const double hours = std::atof(soak);
    if (hours > 0) return hours * 60;
  }
  return kMinutesPerSeed;
}

int seedCount() {
  if (const char* soak = std::getenv("VELMORA_SOAK_SEEDS")) {
    const int n = std::atoi(soak);
    if (n > 0) return n;
  }
  return kSeeds;
}

constexpr Micros kMs = 1000;
constexpr Micros kSecond = 1000 * kMs;

// ---- The game's rules, as the player knows them -------------------------------------------------

// The amounts come from the catalogue; how the game must use them is written out here.
constexpr const auto& kLadder = catalogue::betLadder;
constexpr const auto& kWheelPrize = catalogue::spinWinArray;
constexpr std::int64_t kGift = catalogue::kGiftCredits;
constexpr std::int64_t kHourlyBonus = 500;
constexpr auto kRewardPerLevel = static_cast<std::int64_t>(catalogue::kRewardPerLevel);

double wheelStopOf(int machine) {
  switch (machine) {
    case 1:
    case 2: return 6;
    case 3:
    case 4:
    case 9: return 8;
    default: return 7;
  }
}

// The bet a spin start takes: lowered to the largest step not above the balance (3 below that).
long long betAtSpin(long long bet, std::int64_t balance) {
  if (balance >= bet) return bet;
  for (std::size_t i = 0; i < kLadder.size(); ++i)
    if (i + 1 == kLadder.size() || kLadder[i + 1] > balance) return kLadder[i];
  return bet;
}

// Max bet: the largest step below the balance, the bet unchanged when none is.
long long betOfMaxBet(long long bet, std::int64_t balance) {
  for (long long step : kLadder)
    if (step < balance) bet = step;
  return bet;
}

// Seconds the nudge of machines 3 and 4 adds before the payout: reels 1 and 2 only.
double nudgeSeconds(int machine, double s1, double s2) {
  if (machine != 3 && machine != 4) return 0;
  auto up = [](double s) { return s == 0.5 || s == 9.5 || s == 11.5; };
  auto down = [](double s) { return s == 2.5 || s == 3.5 || s == 4.5; };
  return 0.5 * (up(s1) + up(s2) + down(s1) + down(s2));
}

std::string at(Micros t) {
  std::ostringstream o;
  o.setf(std::ios::fixed);
  o.precision(3);
  o << static_cast<double>(t) / kSecond << " s";
  return o.str();
}

// ---- Recording services -------------------------------------------------------------------------

// Every write of the balance goes past the test, which explains it or fails.
struct WatchedStore : MemoryStore {
  std::function<void(std::int64_t before, std::int64_t after)> onBalance;
  void set(const std::string& key, const StoreValue& v) override {
    if (key != "balance" || !onBalance) return MemoryStore::set(key, v);
    const auto before = static_cast<std::int64_t>(number("balance").value_or(0));
    MemoryStore::set(key, v);
    onBalance(before, static_cast<std::int64_t>(number("balance").value_or(0)));
  }
};

struct WatchedDialogs : headless::HDialogs {
  using HDialogs::HDialogs;
  std::function<void(const std::string&)> onAsk;
  std::string title;
  void yesNo(const std::string& t, const std::string& message, const std::string& yes, const std::string& no,
             std::function<void(const std::string&)> done) override {
    title = t;
    if (onAsk) onAsk(t);
    HDialogs::yesNo(t, message, yes, no, std::move(done));
  }
  void confirm(const std::string& t, const std::string& message, const std::string& button,
               std::function<void()> dismissed) override {
    title = t;
    if (onAsk) onAsk(t);
    HDialogs::confirm(t, message, button, std::move(dismissed));
  }
};

// ---- The player and the account ------------------------------------------------------------------

// A credit the rules say is on its way: it must reach the balance once, in one count end.
struct Due {
  std::int64_t amount;
  Micros since;
  const MachineScreen* machine;
  std::string what;
  int spin = -1;            // the spin whose guard it releases when it ends
  std::int64_t staked = 0;  // what a card game opened during the count took back out of it
};

// Something a machine held when the player left it, which may or may not still be paid.
struct LeftBehind {
  std::vector<std::int64_t> amounts;  // any one of them
  Micros since;
  std::string what;
};

struct Spin {
  int id;
  Micros start;
  long long bet;
  Micros reel3 = -1, payout = -1;
  bool paid = false, counted = false, onWheelStop = false;
  double s1 = 0, s2 = 0, s3 = 0;
  std::int64_t amount = 0;
  bool wheelOpen = false, wheelSpun = false, collected = false;
  std::int64_t prize = 0;
  bool wheelAtStart = false;
  bool done = false;  // its guard is over: count ended, or its wheel prize's count ended
};

struct Machine {
  std::shared_ptr<MachineScreen> m;
  std::optional<Spin> spin;
  double pendingMultiplier = 0;  // 0: none pending
  std::int64_t lastCounted = 0;  // the amount of its latest count end
  bool displayFresh = true;      // its credit display was last written with the stored balance
  bool reel3Running = false;
  std::shared_ptr<DONGame> game;  // the open card game
  bool gamePicked = false;
};

Machine newMachine(std::shared_ptr<MachineScreen> m) {
  Machine mc;
  mc.m = std::move(m);
  return mc;
}

struct Config {
  std::uint64_t seed;
  Micros duration;
  bool leavingPays;  // strict: what a machine held when left is paid
};

class Monkey {
 public:
  explicit Monkey(const Config& c) : cfg_(c), rng_(c.seed * 7919 + 17), dialogs_(device_.logs) {
    std::uniform_int_distribution<int> pick(0, 3);
    const double balances[] = {30, 5000, 250000, 2e9};
    const double levels[] = {1, 5, 24, 24};
    store_.set("balance", balances[pick(rng_)]);
    store_.set("levelNumber", levels[pick(rng_)]);
    store_.set("diamond", static_cast<double>(pick(rng_) * 10));
    store_.set("totalOpen", 2.0);
    device_.random.seed(c.seed);
    Services s = device_.services();
    s.store = &store_;
    s.dialogs = &dialogs_;
    app_ = std::make_unique<Game>(stage_, gameArt(), s);
    stage_.root()->addChild(app_->view());
    balance_ = static_cast<std::int64_t>(*store_.number("balance"));
    knownLevel_ = static_cast<std::int64_t>(store_.number("levelNumber").value_or(1));
    store_.onBalance = [this](std::int64_t before, std::int64_t after) { balanceWritten(before, after); };
    dialogs_.onAsk = [this](const std::string& title) {
      if (title == "No Credits" && balance() > 3)
        fail("the \"No Credits\" gift was offered at a balance of " + std::to_string(balance()));
    };
  }

  void play() {
    const Micros end = cfg_.duration;
    try {
      while (failures_.empty() && now() < end) {
        const Micros gap = rng_() % 10 < 6 ? uniform(10 * kMs, 200 * kMs) : uniform(200 * kMs, 3000 * kMs);
        advanceTo(now() + gap);
        if (!failures_.empty()) break;
        act();
        observe();
      }
      if (failures_.empty()) advanceTo(now() + 30 * kSecond);  // every credit on its way arrives
    } catch (const std::exception& e) {
      fail(std::string("exception out of the game: ") + e.what());
    }
    if (failures_.empty()) {
      for (const Due& d : due_) fail("never credited: " + d.what + " of " + std::to_string(d.amount));
      if (spins_ < 20) fail("only " + std::to_string(spins_) + " spins in " + at(now()) + ": the player got stuck");
    }
  }

  const std::vector<std::string>& failures() const { return failures_; }
  long spins() const { return spins_; }
  std::string summary() {
    std::ostringstream o;
    o << "seed " << cfg_.seed << ": " << spins_ << " spins, " << wheels_ << " wheels, " << games_ << " card games, "
      << rewards_ << " level rewards, " << gifts_ << " gifts, " << hourly_ << " hourly, " << leaves_ << " leaves, "
      << at(now());
    return o.str();
  }

 private:
  // ---- Time ----
  Micros now() { return stage_.motion().now(); }
  Micros uniform(Micros lo, Micros hi) { return std::uniform_int_distribution<Micros>(lo, hi)(rng_); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

  // Small steps, never past a moment the rules put a spin's reel stops and payout on, so that each is
  // seen as it happens.
  void advanceTo(Micros target) {
    while (failures_.empty() && now() < target) {
      Micros next = std::min(target, now() + 50 * kMs);
      for (auto& mc : machines_)
        if (mc.spin && !mc.spin->paid) {
          const Micros since = now() - mc.spin->start;
          const Micros grid = mc.spin->start + (since / (100 * kMs) + 1) * 100 * kMs;
          next = std::min(next, grid);
        }
      stage_.motion().advanceTo(next);
      observe();
    }
  }

  // ---- Reading the game ----
  std::int64_t balance() { return static_cast<std::int64_t>(store_.number("balance").value_or(0)); }
  Main& main() { return app_->main(); }
  std::shared_ptr<MachineScreen> onStageMachine() {
    auto m = main().gameOnePage();
    return m && m->view()->onStage() ? m : nullptr;
  }
  Machine* model(const MachineScreen* m) {
    for (auto& mc : machines_)
      if (mc.m.get() == m) return &mc;
    return nullptr;
  }
  static std::string text(const DisplayPtr& root, const std::string& path) {
    auto t = root ? root->childAs<TextField>(path) : nullptr;
    return t ? t->text : "<none>";
  }
  std::string where(const MachineScreen* m) {
    return m ? "machine " + std::to_string(m->table().number) : "no machine";
  }

  void fail(const std::string& what) {
    std::ostringstream o;
    o << "seed " << cfg_.seed << " at " << at(now()) << ": " << what << "\n  last actions:";
    for (const auto& a : recent_) o << "\n    " << a;
    failures_.push_back(o.str());
  }
  void note(const std::string& a) {
    recent_.push_back(at(now()) + " " + a);
    if (recent_.size() > 14) recent_.pop_front();
  }

  // ---- The account ----
  enum class Doing { Nothing, Spin, Stake, Other };

  void balanceWritten(std::int64_t before, std::int64_t after) {
    const std::int64_t delta = after - before;
    if (before != balance_)
      fail("the balance was " + std::to_string(before) + " where the account has " + std::to_string(balance_));
    balance_ = after;
    if (doing_ == Doing::Spin) {
      debits_.push_back(-delta);
      return;
    }
    if (doing_ == Doing::Stake) {
      stakes_.push_back(-delta);
      return;
    }
    const long long ends = main().shared().totalSpins;
    if (ends != countEnds_) {
      countEnds_ = ends;
      countEnded(delta);
      return;
    }
    if (doing_ == Doing::Nothing && delta > 0 && delta <= hourlyOwed_) {
      hourlyOwed_ -= delta;
      staleDisplays(nullptr);
      return;
    }
    if (takeLeftBehind(delta)) return;
    fail("the balance moved by " + std::to_string(delta) + " (to " + std::to_string(after) +
         ") outside any count end, spin or stake");
  }

  // What the count that just ended paid for, as the machine that ran it says.
  std::string endingKind() {
    for (auto& mc : machines_)
      if (mc.m->countEnding()) return *mc.m->field("lastCountFor");
    return "";
  }
  static std::string kindOf(const Due& d) {
    if (d.what.rfind("spin", 0) == 0) return "spin";
    if (d.what == "a wheel prize") return "wheelPrize";
    if (d.what == "a won card game") return "cardGame";
    if (d.what.rfind("a level-", 0) == 0) return "levelReward";
    return "gift";
  }

  void countEnded(std::int64_t delta) {
    // A level completed by a count on a machine the player has left pays its reward at once:
    // nobody is there to tap OK.
    const auto level = static_cast<std::int64_t>(store_.number("levelNumber").value_or(1));
    if (level > knownLevel_) {
      const MachineScreen* ending = nullptr;
      for (auto& mc : machines_)
        if (mc.m->countEnding()) ending = mc.m.get();
      if (!ending || ending->left())
        due_.push_back(Due{level * kRewardPerLevel, now(), ending, "a level reward of a left machine", -1});
    }
    knownLevel_ = level;
    // Two counts of one amount may run at once: take the one of the kind that ended.
    const std::string kind = endingKind();
    auto match = due_.end();
    for (auto it = due_.begin(); it != due_.end(); ++it)
      if (it->amount == delta && (match == due_.end() || (kindOf(*it) == kind && kindOf(*match) != kind))) match = it;
    for (auto it = match; it != due_.end(); it = due_.end()) {
      Due d = *it;
      due_.erase(it);
      lastCountEnd_ = d.what + " of " + std::to_string(d.amount) + " counted at " + at(now());
      if (Machine* mc = model(d.machine)) {
        mc->lastCounted = d.amount;
        if (mc->spin && mc->spin->id == d.spin) {
          if (!mc->spin->counted) {
            mc->spin->counted = true;
            if (!mc->spin->onWheelStop) mc->spin->done = true;
          } else if (mc->spin->collected) {
            mc->spin->done = true;
          }
        }
      }
      staleDisplays(d.machine);
      return;
    }
    if (takeLeftBehind(delta)) return;
    std::string owed;
    for (const Due& d : due_) owed += "\n    " + d.what + ": " + std::to_string(d.amount);
    fail("a count end added " + std::to_string(delta) +
         ", which no rule pays; due:" + (owed.empty() ? " nothing" : owed));
  }

  bool takeLeftBehind(std::int64_t delta) {
    for (auto it = leaving_.begin(); it != leaving_.end(); ++it)
      if (std::find(it->amounts.begin(), it->amounts.end(), delta) != it->amounts.end()) {
        leaving_.erase(it);
        staleDisplays(nullptr);
        return true;
      }
    for (auto it = leftBehind_.begin(); it != leftBehind_.end(); ++it)
      if (std::find(it->amounts.begin(), it->amounts.end(), delta) != it->amounts.end()) {
        leftBehind_.erase(it);
        staleDisplays(nullptr);
        return true;
      }
    return false;
  }

  // A balance change written by `by` (null: by nobody on screen) leaves every other credit display behind.
  void staleDisplays(const MachineScreen* by) {
    for (auto& mc : machines_) mc.displayFresh = mc.m.get() == by;
    if (by || main().hourlyBonus().bonusAmountWon() < 1) lobbyFresh_ = false;
  }

  bool doubleTimeAt(Micros t, bool& tie) {
    tie = doubleEnd_ == t;
    return t < doubleEnd_;
  }

  // ---- Watching ----
  void observe() {
    if (!failures_.empty()) return;
    checkTotals();
    if (auto opened = main().gameOnePage(); opened && !model(opened.get())) machines_.push_back(newMachine(opened));
    // A machine left behind with nothing more to pay is forgotten.
    for (auto it = machines_.begin(); it != machines_.end();) {
      const bool owed = std::any_of(due_.begin(), due_.end(), [&](const Due& d) { return d.machine == it->m.get(); });
      const bool settled = !it->spin || it->spin->done || it->spin->counted;
      if (!it->m->view()->onStage() && it->m != main().gameOnePage() && !owed && settled && !it->game)
        it = machines_.erase(it);
      else
        ++it;
    }
    const auto shown = onStageMachine();
    for (auto& mc : machines_) watchSpin(mc, mc.m == shown);
    if (!main().lobbyPage() || main().lobbyPage() != lobbySeen_) {
      lobbySeen_ = main().lobbyPage();
      lobbyFresh_ = true;
    }
    watchAds();
    for (auto it = due_.begin(); it != due_.end(); ++it)
      if (now() - it->since > 20 * kSecond) {
        fail("never credited: " + it->what + " of " + std::to_string(it->amount) + ", due since " + at(it->since));
        return;
      }
    for (auto it = leftBehind_.begin(); it != leftBehind_.end();) {
      if (now() - it->since <= 20 * kSecond) {
        ++it;
        continue;
      }
      if (cfg_.leavingPays) {
        fail("lost on leaving the machine: " + it->what + " of " + std::to_string(it->amounts.front()));
        return;
      }
      it = leftBehind_.erase(it);
    }
    if (hourlyOwed_ > 0 && now() - hourlySince_ > 20 * kSecond)
      fail("the hourly bonus still owes " + std::to_string(hourlyOwed_));
    if (quiet()) checkDisplays(shown);
  }

  // At every checkpoint (no count running, nothing due) the spin history's totals explain every
  // change of the balance; while a count runs its credit is in neither yet.
  void checkTotals() {
    if (!quiet()) return;
    const SpinTotals& t = main().history().allTime();
    const std::int64_t unexplained = balance() - t.balanceChange();
    if (!identityBase_) identityBase_ = unexplained;
    if (unexplained != *identityBase_)
      fail("the balance moved by " + std::to_string(unexplained - *identityBase_) +
           " that the totals do not explain (won " + std::to_string(t.won) + ", staked " + std::to_string(t.staked) +
           ", hourly " + std::to_string(t.hourly) + ", gifts " + std::to_string(t.gifts) + ", level rewards " +
           std::to_string(t.levelRewards) + ")");
  }

  bool quiet() {
    if (!due_.empty() || hourlyOwed_ > 0 || main().hourlyBonus().bonusAmountWon() >= 1) return false;
    for (auto& mc : machines_)
      if (mc.spin && !mc.spin->counted) return false;
    return true;
  }

  void checkDisplays(const std::shared_ptr<MachineScreen>& shown) {
    const std::string want = formatNumber(balance());
    if (shown) {
      Machine* mc = model(shown.get());
      if (mc && mc->displayFresh && text(shown->view(), "creditText") != want)
        fail(where(shown.get()) + " shows " + text(shown->view(), "creditText") + " credits with " + want + " stored");
    }
    auto lobby = main().lobbyPage();
    if (lobby && lobby->onStage() && lobbyFresh_ && text(lobby, "totalCredits") != want)
      fail("the lobby shows " + text(lobby, "totalCredits") + " credits with " + want + " stored");
  }

  void watchSpin(Machine& mc, bool shown) {
    if (!mc.spin || !failures_.empty()) return;
    Spin& s = *mc.spin;
    MachineScreen& m = *mc.m;
    const int number = m.table().number;
    if (s.reel3 < 0 && m.field("reel3SpinTime") == std::optional<std::string>("stopped")) {
      s.reel3 = now();
      const Micros after = s.reel3 - s.start;
      if (after != 1500 * kMs && after != 4800 * kMs)
        return fail(where(&m) + ": reel 3 stopped " + at(after) + " after its spin started");
      s.payout = s.reel3 + 200 * kMs + static_cast<Micros>(nudgeSeconds(number, *m.stop(1), *m.stop(2)) * kSecond);
    }
    if (!s.paid && s.payout >= 0 && now() >= s.payout) {
      if (now() != s.payout) return fail(where(&m) + ": the payout moment was passed unseen");
      s.paid = true;
      s.s1 = m.stop(1).value_or(-99);
      s.s2 = m.stop(2).value_or(-99);
      s.s3 = m.stop(3).value_or(-99);
      std::int64_t amount = 0;
      try {
        amount = evaluate(number, s.s1, s.s2, s.s3).multiple * s.bet;
      } catch (const std::exception& e) {
        return fail(where(&m) + ": the stops at the payout, " + std::to_string(s.s1) + ", " + std::to_string(s.s2) +
                    ", " + std::to_string(s.s3) + ", are no outcome: " + e.what());
      }
      std::string how = "spin " + std::to_string(s.id) + " on " + where(&m) + " (stops " + std::to_string(s.s1) + "," +
                        std::to_string(s.s2) + "," + std::to_string(s.s3) + ", bet " + std::to_string(s.bet);
      bool tie = false;
      bool doubled = doubleTimeAt(now(), tie);
      // Double time ending in this very instant: its last tick and the payout may run in either order.
      if (tie)
        doubled = m.win() != amount * (mc.pendingMultiplier > 0 ? static_cast<std::int64_t>(mc.pendingMultiplier) : 1);
      if (doubled) {
        amount *= 2;
        how += ", double time";
      }
      if (mc.pendingMultiplier > 0) {
        amount = static_cast<std::int64_t>(static_cast<double>(amount) * mc.pendingMultiplier);
        how += ", x" + std::to_string(static_cast<int>(mc.pendingMultiplier));
        mc.pendingMultiplier = 0;
      }
      s.amount = amount;
      s.onWheelStop = s.s3 == wheelStopOf(number);
      due_.push_back(Due{amount, now(), &m, how + ")", s.id});
    }
    if (!s.paid && m.wheel() && !s.wheelAtStart)
      return fail(where(&m) + ": a wheel opened before the payout of spin " + std::to_string(s.id) + " (" + phase(s) +
                  "); the latest count end: " + lastCountEnd_);
    if (s.paid && s.onWheelStop && !s.wheelOpen) {
      if (m.wheel())
        s.wheelOpen = true;
      else if (s.counted && !m.left())  // a wheel landed after the player left is discarded
        return fail(where(&m) + ": reel 3 rests on the wheel stop, but no wheel opened");
    }
    if (s.wheelSpun && !s.collected && m.wheelPrize() && m.wheelPrizeAmount() != s.prize)
      return fail(where(&m) + ": the wheel offers " + std::to_string(m.wheelPrizeAmount()) +
                  " where its segment pays " + std::to_string(s.prize) + " at the spin's bet of " +
                  std::to_string(s.bet));
    if (s.done) return;
    if (m.bet() != s.bet)
      return fail(where(&m) + ": the bet became " + std::to_string(m.bet()) + " during spin " + std::to_string(s.id) +
                  " of bet " + std::to_string(s.bet) + " (" + phase(s) + ")");
    if (!shown) return;
    for (const char* b : {"spinBtn", "betOneBtn", "betMaxBtn"})
      if (auto btn = m.view()->childAs<Button>(std::string("buttonCont/") + b); btn && btn->mouseEnabled)
        return fail(where(&m) + ": " + b + " takes taps during spin " + std::to_string(s.id) + " (" + phase(s) +
                    "); the latest count end: " + lastCountEnd_);
  }

  std::string phase(const Spin& s) {
    if (!s.paid) return s.reel3 < 0 ? "reels turning" : "reels stopped, payout to come";
    if (!s.counted) return "its win of " + std::to_string(s.amount) + " counting";
    if (!s.wheelSpun) return "its wheel open";
    if (!s.collected) return "its wheel prize of " + std::to_string(s.prize) + " uncollected";
    return "its wheel prize of " + std::to_string(s.prize) + " counting";
  }

  void watchAds() {
    auto& ads = device_.ads;
    if (interstitialOffered_ && !ads.interstitialReady()) {
      interstitialOffered_ = false;
      interstitialShowing_ = true;
    }
    if (videoOffered_ && !ads.videoReady()) {
      videoOffered_ = false;
      videoShowing_ = true;
    }
  }

  // ---- Acting ----
  void act() {
    auto& ads = device_.ads;
    auto& life = device_.lifecycle;
    if (background_) {
      if (chance(0.5)) {
        background_ = false;
        note("foreground");
        if (life.onActivate) life.onActivate();
      }
      return;
    }
    if (interstitialShowing_) {
      if (chance(0.5)) {
        interstitialShowing_ = false;
        note("interstitial dismissed");
        ads.dismiss();
      }
      return;
    }
    if (videoShowing_) {
      if (chance(0.4)) {
        videoShowing_ = false;
        const bool reward = chance(0.7);
        note(reward ? "video ends with its reward" : "video closed early");
        if (reward) grantDoubleTime();
        ads.endVideo(reward);
      }
      return;
    }
    if (dialogs_.isOpen()) {  // a native dialog takes every tap
      if (chance(0.5)) answerDialog();
      return;
    }
    const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
    if (r < 0.03) {
      whileWatchingLeave([&] {
        note("back key");
        if (life.onKey) life.onKey(Key::Back);
      });
    } else if (r < 0.045) {
      background_ = true;
      note("background");
      if (life.onDeactivate) life.onDeactivate();
    } else if (r < 0.07) {
      if (!ads.interstitialReady() && !interstitialShowing_) {
        ads.setInterstitialReady(true);
        interstitialOffered_ = true;
      }
      if (chance(0.5) && !ads.videoReady() && !videoShowing_) {
        ads.setVideoReady(true);
        videoOffered_ = true;
      }
    } else {
      tapSomething();
    }
  }

  void grantDoubleTime() {
    // One ticker for the app: a new grant counts 60 ticks from the next tick of the running one.
    const Micros t = now();
    if (t >= doubleEnd_) {
      tickOrigin_ = t;
      doubleEnd_ = t + 60 * kSecond;
    } else {
      const Micros nextTick = tickOrigin_ + ((t - tickOrigin_) / kSecond + 1) * kSecond;
      doubleEnd_ = nextTick + 59 * kSecond;
    }
  }

  void answerDialog() {
    if (dialogs_.title == "No Credits") {
      auto m = main().gameOnePage();
      note("answers \"No Credits\"");
      if (dialogs_.answer("Thank You") && m) {
        ++gifts_;
        due_.push_back(Due{kGift, now(), m.get(), "the \"No Credits\" gift", -1});
      }
    } else {
      note("answers " + dialogs_.title + " NO");
      dialogs_.answer("NO");
    }
  }

  struct Target {
    std::shared_ptr<Button> button;
    double x, y;
    int weight;
  };

  void collect(const DisplayPtr& node, std::vector<Target>& out) {
    if (!node->visible) return;
    for (const auto& c : node->children()) collect(c, out);
    if (node->kind() != Kind::Button || !node->mouseEnabled) return;
    auto b = std::static_pointer_cast<Button>(node);
    if (!b->onTap) return;
    // The debug buttons stretch the screen until the controls leave the display.
    if (isDebugButton(b->name)) return;
    const Rect& r = b->bounds;
    double x, y;
    stage_.globalTransform(*b).apply(r.x + r.w * uniformReal(0.2, 0.8), r.y + r.h * uniformReal(0.2, 0.8), x, y);
    if (x < 0 || y < 0 || x >= stage_.deviceWidth() || y >= stage_.deviceHeight()) return;
    int weight = 2;
    if (b->name == "spinBtn") weight = 14;
    if (b->name == "betMaxBtn" || b->name == "betOneBtn" || b->name == "DONbtn") weight = 4;
    if (b->name == "lobbyBtn" || b->name == "settingBtn" || b->name == "settingsBtn") weight = 1;
    out.push_back(Target{b, x, y, weight});
  }
  double uniformReal(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  void tapSomething() {
    std::vector<Target> targets;
    collect(stage_.root(), targets);
    if (targets.empty()) return;
    int total = 0;
    for (const auto& t : targets) total += t.weight;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(rng_);
    std::size_t i = 0;
    while (pick >= targets[i].weight) pick -= targets[i++].weight;
    // The topmost button under the finger takes the tap, as on the device.
    auto hit = stage_.hitTest(targets[i].x, targets[i].y);
    if (!hit) return;
    whileWatchingLeave([&] { tap(hit); });
  }

  // What a machine holds that leaving it might forfeit, read before the player acts.
  void whileWatchingLeave(const std::function<void()>& action) {
    auto before = onStageMachine();
    std::vector<LeftBehind> held;
    if (before) {
      Machine* mc = model(before.get());
      if (mc && mc->spin && mc->spin->wheelSpun && !mc->spin->collected)
        held.push_back({{mc->spin->prize}, 0, "the spun wheel's prize"});
      if (mc && mc->game && !mc->gamePicked) {
        // A stake taken out of a count still running goes back to that count; one taken from the
        // balance comes back as a credit of its own.
        auto staked = std::find_if(due_.begin(), due_.end(),
                                   [&](const Due& d) { return d.machine == before.get() && d.staked > 0; });
        if (staked == due_.end())
          held.push_back({{mc->game->stake()}, 0, "the stake of a card game with no pick made"});
      }
      const double level = store_.number("levelNumber").value_or(1);
      for (const auto& c : before->view()->children())
        if (c->className == "levelUpMsg" && c->onStage()) {
          const auto promised = static_cast<std::int64_t>(std::atof(text(c, "winCredit").c_str()));
          held.push_back(
              {{promised, static_cast<std::int64_t>(level) * kRewardPerLevel}, 0, "an untapped level reward"});
        }
    }
    const Machine* mcBefore = before ? model(before.get()) : nullptr;
    const bool unpickedGame = mcBefore && mcBefore->game && !mcBefore->gamePicked;
    // Leaving pays some of these at once, inside the action itself.
    leaving_ = held;
    action();
    held = std::move(leaving_);
    leaving_.clear();
    if (before && !before->view()->onStage()) {
      ++leaves_;
      for (Due& d : due_)
        if (unpickedGame && d.machine == before.get() && d.staked > 0) {
          d.amount += d.staked;
          d.staked = 0;
        }
      for (auto& h : held) {
        h.since = now();
        leftBehind_.push_back(h);
      }
    }
  }

  void tap(const std::shared_ptr<Button>& b) {
    const std::string name = b->name;
    auto m = onStageMachine();
    Machine* mc = m ? model(m.get()) : nullptr;
    auto is = [&](const char* path) { return m && m->view()->find(path) == b; };

    if (is("buttonCont/spinBtn") || is("buttonCont/betMaxBtn")) {
      const bool max = is("buttonCont/betMaxBtn");
      const std::int64_t bal = balance();
      const long long want = betAtSpin(max ? betOfMaxBet(m->bet(), bal) : m->bet(), bal);
      note(std::string(max ? "max bet" : "spin") + " on " + where(m.get()) + " at balance " + std::to_string(bal));
      debits_.clear();
      doing_ = Doing::Spin;
      b->tap();
      doing_ = Doing::Nothing;
      if (debits_.empty()) return;
      if (debits_.size() != 1 || debits_[0] != want || m->bet() != want)
        return fail(where(m.get()) + ": a spin at balance " + std::to_string(bal) + " took " +
                    std::to_string(debits_[0]) + " at a bet of " + std::to_string(m->bet()) + ", the rules take " +
                    std::to_string(want));
      if (mc->spin && !mc->spin->done)
        return fail(where(m.get()) + ": a second spin started during spin " + std::to_string(mc->spin->id) + " (" +
                    phase(*mc->spin) + ")");
      ++spins_;
      mc->spin = Spin{static_cast<int>(spins_), now(), want};
      mc->spin->wheelAtStart = m->wheel() != nullptr;
      mc->displayFresh = true;
      return;
    }
    if (m && name == "DONbtn" && is("DONbtn")) {
      note("double or nothing on " + where(m.get()));
      stakes_.clear();
      doing_ = Doing::Stake;
      b->tap();
      doing_ = Doing::Nothing;
      if (!m->cardGame()) return;
      auto game = std::dynamic_pointer_cast<DONGame>(m->cardGame());
      if (!game) return fail("the card game page is no card game");
      ++games_;
      if (stakes_.empty() && m->cardGame()) {
        // Tapped while the win still counts: the stake comes out of that count, never out of
        // credits the balance does not hold yet.
        auto it = std::find_if(due_.rbegin(), due_.rend(), [&](const Due& d) {
          return d.machine == m.get() && d.staked == 0 && d.amount == game->stake();
        });
        if (it == due_.rend())
          return fail(where(m.get()) + ": the card game staked " + std::to_string(game->stake()) +
                      " from no balance and no count of that amount");
        it->amount -= game->stake();
        it->staked = game->stake();
        mc->game = game;
        mc->gamePicked = false;
        return;
      }
      if (stakes_.size() != 1 || stakes_[0] != game->stake() || game->stake() != mc->lastCounted)
        return fail(where(m.get()) + ": the card game took " + std::to_string(stakes_[0]) + " for a stake of " +
                    std::to_string(game->stake()) + "; the latest win counted was " + std::to_string(mc->lastCounted));
      mc->game = game;
      mc->gamePicked = false;
      mc->displayFresh = true;
      return;
    }
    if (mc && mc->game && (name == "redBtn" || name == "blackBtn") && mc->game->view()->contains(b.get())) {
      const bool red = name == "redBtn";
      note(std::string("picks ") + (red ? "red" : "black"));
      const bool before = mc->game->decided();
      b->tap();
      if (before || !mc->game->decided()) return;
      mc->gamePicked = true;
      const int card = mc->game->card();
      const std::int64_t want = red == (card % 2 == 1) ? 2 * mc->game->stake() : 0;
      if (card < 1 || card > 4 || mc->game->bonusWon() != want)
        return fail("card " + std::to_string(card) + " on a " + (red ? "red" : "black") + " pick won " +
                    std::to_string(mc->game->bonusWon()) + " for a stake of " + std::to_string(mc->game->stake()));
      if (want > 0) due_.push_back(Due{want, now(), m.get(), "a won card game", -1});
      mc->game = nullptr;  // it closes by itself 3 s on, on or off the screen
      return;
    }
    if (mc && name == "spinWheelBtn" && m->wheel() && m->wheel()->view()->contains(b.get())) {
      auto wheel = std::dynamic_pointer_cast<SpinWheel>(m->wheel());
      const bool before = wheel && wheel->decided();
      note("spins the wheel");
      b->tap();
      if (!wheel || before || !wheel->decided()) return;
      ++wheels_;
      if (!mc->spin || !mc->spin->wheelOpen || mc->spin->wheelSpun)
        return fail(where(m.get()) + ": a wheel was spun that no spin landed");
      mc->spin->wheelSpun = true;
      mc->spin->prize = kWheelPrize[static_cast<std::size_t>(wheel->winId())] * mc->spin->bet;
      return;
    }
    if (mc && name == "collectBtn" && m->wheelPrize() && m->wheelPrize()->contains(b.get())) {
      note("collects the wheel prize");
      b->tap();
      if (m->wheelPrize()) return;
      if (!mc->spin || !mc->spin->wheelSpun)
        return fail(where(m.get()) + ": a wheel prize collected that no wheel gave");
      mc->spin->collected = true;
      due_.push_back(Due{mc->spin->prize, now(), m.get(), "a wheel prize", mc->spin->id});
      return;
    }
    if (mc && name == "okBtn") {
      note("level-up OK");
      if (!b->tap()) return;
      ++rewards_;
      const auto level = static_cast<std::int64_t>(store_.number("levelNumber").value_or(1));
      due_.push_back(Due{level * kRewardPerLevel, now(), m.get(), "a level-" + std::to_string(level) + " reward", -1});
      return;
    }
    if (mc && name.rfind("box", 0) == 0 && m->multiplierPick() && m->multiplierPick()->contains(b.get())) {
      note("picks " + name);
      b->tap();
      if (m->multiplierPick() || !m->pendingMultiplier()) return;
      const double v = *m->pendingMultiplier();
      if (v < 2 || v > 20 || static_cast<int>(v) % 2 != 0 || v != static_cast<int>(v))
        return fail("the pick drew a multiplier of " + std::to_string(v));
      mc->pendingMultiplier = v;
      return;
    }
    if (name == "collectBtn" && main().lobbyPage() && main().lobbyPage()->contains(b.get())) {
      const double before = main().hourlyBonus().bonusAmountWon();
      note("collects the hourly bonus");
      b->tap();
      if (main().hourlyBonus().bonusAmountWon() == before) return;
      if (main().hourlyBonus().bonusAmountWon() != before + kHourlyBonus)
        return fail("the hourly bonus owes " + std::to_string(main().hourlyBonus().bonusAmountWon() - before));
      ++hourly_;
      hourlyOwed_ += kHourlyBonus;
      hourlySince_ = now();
      return;
    }
    note("taps " + (name.empty() ? b->className : name));
    doing_ = Doing::Other;
    b->tap();
    doing_ = Doing::Nothing;
    observe();
  }

  Config cfg_;
  std::mt19937_64 rng_;
  Stage stage_{1080, 1920};
  headless::Device device_{stage_.motion()};
  WatchedStore store_;
  WatchedDialogs dialogs_;
  std::unique_ptr<Game> app_;

  std::vector<std::string> failures_;
  std::optional<std::int64_t> identityBase_;  // the balance less what the totals explain, at the start
  std::deque<std::string> recent_;
  std::deque<Machine> machines_;
  std::vector<Due> due_;
  std::int64_t knownLevel_ = 0;
  std::vector<LeftBehind> leaving_;  // what the action under way may pay as the player leaves
  std::vector<LeftBehind> leftBehind_;
  std::vector<std::int64_t> debits_, stakes_;
  Doing doing_ = Doing::Nothing;
  std::int64_t balance_ = 0;
  long long countEnds_ = 0;
  std::int64_t hourlyOwed_ = 0;
  Micros hourlySince_ = 0;
  Micros doubleEnd_ = 0, tickOrigin_ = 0;
  std::string lastCountEnd_ = "none";
  DisplayPtr lobbySeen_;
  bool lobbyFresh_ = false;
  bool background_ = false;
  bool interstitialOffered_ = false, interstitialShowing_ = false;
  bool videoOffered_ = false, videoShowing_ = false;
  long spins_ = 0, wheels_ = 0, games_ = 0, rewards_ = 0, gifts_ = 0, hourly_ = 0, leaves_ = 0;
};

void playSeeds(bool leavingPays) {
  const auto duration = static_cast<Micros>(minutesPerSeed() * 60 * kSecond);
  for (int i = 0; i < seedCount(); ++i) {
    const std::uint64_t seed = 1000 + static_cast<std::uint64_t>(i);
    Monkey monkey(Config{seed, duration, leavingPays});
    monkey.play();
    for (const auto& f : monkey.failures()) ADD_FAILURE() << f;
    std::cout << "[ random   ] " << monkey.summary() << "\n";
  }
}

// Every seed plays on until its first broken rule; each failure says what happened, when, and the
// player's last actions before it.
TEST(RandomPlay, CreditsAndSpinGuardsHoldUnderRandomPlay) { playSeeds(false); }

// What a machine held when the player went back to the lobby (a spun wheel's prize, the stake of a
// card game with no pick made, an untapped level reward) is still paid. Not part of the ordinary run
// until that is settled for the game: as the rules stand, a wheel prize or a level reward left on a
// machine is discarded with it, and the ordinary run accepts either outcome.
TEST(RandomPlay, LeavingAMachineLosesNothing) { playSeeds(true); }

}  // namespace
}  // namespace vm
