#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "machine/Evaluator.h"
#include "machine/Format.h"
#include "platform/Credits.h"
#include "platform/headless/HeadlessServices.h"
#include "platform/script/Script.h"
#include "shell/Game.h"

namespace vm {
namespace {

// The game on a headless device, past the splash screen.
struct Table {
  Stage stage{1080, 1920};
  headless::Device device{stage.motion()};
  std::unique_ptr<Game> app;
  explicit Table(double balance = 5000, const std::function<void(Services&)>& adjust = {}) {
    device.store.set("balance", balance);
    Services services = device.services();
    if (adjust) adjust(services);
    app = std::make_unique<Game>(stage, gameArt(), services);
    stage.root()->addChild(app->view());
    stage.motion().advance(4000);
  }
  std::shared_ptr<MachineScreen> open(int n) {
    app->main().openGame(n);
    return app->main().gameOnePage();
  }
  std::string text(const std::shared_ptr<MachineScreen>& m, const std::string& path) {
    return m->view()->childAs<TextField>(path)->text;
  }
  double balance() { return *device.store.number("balance"); }
  void wait(double ms) { stage.motion().advance(ms); }
};

// Credit sums and products stop at the 64-bit limits instead of wrapping to the other sign.
TEST(Credits, ArithmeticSaturatesAtTheLimits) {
  EXPECT_EQ(addCredits(kMostCredits - 5, 9), kMostCredits);
  EXPECT_EQ(addCredits(kLeastCredits + 1, -3), kLeastCredits);
  EXPECT_EQ(addCredits(-250, 9), -241);
  EXPECT_EQ(subCredits(kLeastCredits + 2, 3), kLeastCredits);
  EXPECT_EQ(subCredits(kMostCredits, -1), kMostCredits);
  EXPECT_EQ(mulCredits(15000000000, 1000000000), kMostCredits);
  EXPECT_EQ(mulCredits(-4, kMostCredits), kLeastCredits);
  EXPECT_EQ(mulCredits(40, 50000), 2000000);
  EXPECT_EQ(creditsFrom(1e300), kMostCredits);
  EXPECT_EQ(creditsFrom(-1e300), kLeastCredits);
  EXPECT_EQ(creditsFrom(9223372036854775808.0), kMostCredits);
  EXPECT_EQ(creditsFrom(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(creditsFrom(-250), -250);
}

// winMoneyAnim counted from 0: the values shown tick by tick and the number of ticks.
TEST(Count, TicksOfAtMostTenStepsEndOnTheAmount) {
  struct Row {
    std::int64_t amount;
    std::vector<std::string> shown;
  };
  const Row rows[] = {
      {0, {"0"}},
      {3, {"1", "2", "3"}},
      {10, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {11, {"2", "4", "6", "8", "10", "11"}},
      {15, {"2", "4", "6", "8", "10", "12", "14", "15"}},
      {25, {"3", "6", "9", "12", "15", "18", "21", "24", "25"}},
      {101, {"11", "22", "33", "44", "55", "66", "77", "88", "99", "101"}},
      {1000, {"100", "200", "300", "400", "500", "600", "700", "800", "900", "1,000"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.amount);
    Table t;
    auto m = t.open(1);
    std::vector<std::string> shown;
    m->countWin(r.amount, CountFor::gift);
    for (int tick = 0; tick < 12; ++tick) {
      t.wait(50);
      shown.push_back(t.text(m, "winText"));
      if (m->view()->childAs<Button>("buttonCont/spinBtn")->mouseEnabled && m->countsEnded() == 1) break;
    }
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(t.balance(), 5000 + r.amount);
    EXPECT_EQ(t.text(m, "creditText"), formatNumber(5000 + r.amount));
  }
}

TEST(Count, LaterCountsStartFromWhatThePreviousOneLeft) {
  Table t;
  auto m = t.open(1);
  m->countWin(30, CountFor::gift);
  t.wait(500);
  ASSERT_EQ(m->counted(), 30);
  std::vector<std::string> shown;
  m->countWin(200, CountFor::gift);  // a level-up reward after a win of 30
  for (int i = 0; i < 9; ++i) {
    t.wait(50);
    shown.push_back(t.text(m, "winText"));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"50", "70", "90", "110", "130", "150", "170", "190", "200"}));
  m->countWin(20, CountFor::gift);  // one tick: 200 + 2 is not below 20
  t.wait(50);
  EXPECT_EQ(t.text(m, "winText"), "20");
  EXPECT_EQ(t.balance(), 5000 + 30 + 200 + 20);
}

TEST(Count, AmountsBeyondThirtyTwoBitsCountAndShow) {
  Table t(1000);
  auto m = t.open(9);
  m->countWin(15000000000, CountFor::gift);
  t.wait(250);
  EXPECT_EQ(t.text(m, "winText"), "7,500,000,000");
  EXPECT_EQ(t.text(m, "creditText"), "7,500,001,000");
  t.wait(250);
  EXPECT_EQ(t.text(m, "winText"), "15,000,000,000");
  EXPECT_EQ(t.balance(), 15000001000.0);
  EXPECT_EQ(t.text(m, "creditText"), "15,000,001,000");
}

// The profile as the count end writes it: every key written, in order.
struct RecordingStore : MemoryStore {
  std::vector<std::string> writes;
  void set(const std::string& key, const StoreValue& v) override {
    writes.push_back(key + "=" + script::storeValueText(v));
    MemoryStore::set(key, v);
  }
};

// What the balance was when the "No Credits" dialog was asked for.
struct RecordingDialogs : headless::HDialogs {
  using HDialogs::HDialogs;
  ProfileStore* store = nullptr;
  std::vector<std::string> asked;
  void confirm(const std::string& title, const std::string& message, const std::string& button,
               std::function<void()> dismissed) override {
    asked.push_back(title + " at " + script::storeValueText(store->get("balance")));
    HDialogs::confirm(title, message, button, std::move(dismissed));
  }
};

// The end of a count, in its order: streak and diamonds, balance, wheel or buttons, sound, gift, rating.
TEST(Count, EndOfCountRunsInItsOrder) {
  RecordingStore store;
  headless::Logs logs;
  RecordingDialogs dialogs(logs);
  dialogs.store = &store;
  store.set("totalOpen", 3.0);
  store.set("levelNumber", 4.0);
  Table t(2, [&](Services& s) {
    s.store = &store;
    s.dialogs = &dialogs;
  });
  store.set("balance", 2.0);
  auto m = t.open(1);
  m->view()->childAs<TextField>("singleMulVal")->text = "x6";
  store.writes.clear();
  m->countWin(1, CountFor::gift);
  t.wait(50);
  // The game's own keys, in order (the ledger's and the history's bookkeeping go beside them).
  std::vector<std::string> own;
  for (const auto& w : store.writes)
    if (w.rfind("ledger", 0) != 0 && w.rfind("spin", 0) != 0) own.push_back(w);
  EXPECT_EQ(own, (std::vector<std::string>{"diamond=1", "balance=3"}));
  EXPECT_EQ(t.text(m, "singleMulVal"), "");
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"No Credits at 3"});
  EXPECT_TRUE(t.app->main().ratingPrompt().page());
  EXPECT_EQ(t.device.logs.entries["sound"].back(), "play winEndSnd");
  // dismissing the dialog counts 10,000 on the machine; a balance of 4 and more asks for nothing
  dialogs.answer("Thank You");
  t.wait(500);
  EXPECT_EQ(store.number("balance"), 10003);
  EXPECT_EQ(dialogs.asked.size(), 1u);
  // a spin whose reel 3 lands on the wheel stop (oddRandom 2 forces it): the wheel instead of the
  // buttons at its count end, and num3 becomes -1
  for (double v : {0.02, 0.0, 0.5, 0.5}) t.device.random.queue(v);
  m->moveReel();
  t.wait(2000);
  EXPECT_TRUE(m->wheel());
  EXPECT_EQ(m->stop(3), -1);
  EXPECT_FALSE(m->view()->childAs<Button>("buttonCont/spinBtn")->mouseEnabled);
  EXPECT_EQ(m->countsEnded(), 3);
}

TEST(Payout, ModifiersApplyDoubleTimeThenTheSingleMultiplier) {
  Table t;
  auto m = t.open(1);
  // The 25th count end of the run opens the pick; a draw of 0.25 there wins 2 x 3 = 6.
  auto winMultiplier = [&] {
    t.app->main().shared().totalSpins = 24;
    m->countWin(0, CountFor::gift);
    t.wait(50);
    t.device.random.queue(0.25);
    m->openMultiplier();
    ASSERT_EQ(m->pendingMultiplier(), 6);
  };
  // three 3bars on machine 1 pay 10 x the bet
  ASSERT_EQ(evaluate(1, 5, 5, 5).multiple, 10);
  winMultiplier();
  t.app->main().shared().doubleTimerActive = true;
  m->checkPayout(5, 5, 5);
  EXPECT_EQ(m->win(), 10 * 3 * 2 * 6);
  EXPECT_FALSE(m->pendingMultiplier());
  EXPECT_TRUE(m->view()->find("winBoxAnim")->visible);
  EXPECT_TRUE(m->view()->find("DONbtn")->visible);
  t.wait(2000);
  // a losing spin uses a pending multiplier up, shows nothing and plays no count sound
  t.app->main().shared().doubleTimerActive = false;
  winMultiplier();
  m->view()->find("winBoxAnim")->visible = false;
  m->view()->find("DONbtn")->visible = false;
  t.device.logs.clear();
  m->checkPayout(1, 2, 5.5);
  EXPECT_EQ(m->win(), 0);
  EXPECT_FALSE(m->pendingMultiplier());
  EXPECT_FALSE(m->view()->find("winBoxAnim")->visible);
  EXPECT_FALSE(m->view()->find("DONbtn")->visible);
  t.wait(50);
  EXPECT_EQ(t.device.logs.entries["sound"], std::vector<std::string>{});
}

TEST(Payout, CherriesAnimateOnlyBesideTheHighlightedWilds) {
  Table t(1e6);
  t.device.store.set("levelNumber", 24.0);
  // cherry, double, 2bar on machine 5: only the cherry's animation; machine 8 shows its double too
  for (auto [machine, want] :
       {std::pair{5, std::array<bool, 3>{true, false, false}}, std::pair{8, std::array<bool, 3>{true, true, false}}}) {
    SCOPED_TRACE(machine);
    auto m = t.open(machine);
    m->checkPayout(3, 6, 4);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(m->view()->find("animation" + std::to_string(r + 1))->visible, want[r]) << r;
    t.wait(2000);
    t.app->main().gotoLobby();
    t.wait(4000);
  }
}

TEST(Payout, SymbolAnimationsBlinkReelByReelThenTogether) {
  Table t;
  auto m = t.open(9);
  m->checkPayout(0, 0, 0);  // three jackpots; machine 9 passes class numbers 0, 10, 0
  auto a1 = m->view()->childAs<Clip>("animation1");
  auto a2 = m->view()->childAs<Clip>("animation2");
  auto a3 = m->view()->childAs<Clip>("animation3");
  EXPECT_EQ(a1->currentFrame, 1);
  EXPECT_EQ(a2->currentFrame, 11);
  EXPECT_EQ(t.text(m, "logs"), "0<>10<>0");
  t.wait(200);
  EXPECT_DOUBLE_EQ(a1->alpha, 1);
  EXPECT_DOUBLE_EQ(a2->alpha, 0);
  t.wait(200);
  EXPECT_DOUBLE_EQ(a1->alpha, 0);
  EXPECT_DOUBLE_EQ(a2->alpha, 1);
  t.wait(400);
  EXPECT_DOUBLE_EQ(a3->alpha, 0);
  t.wait(200);  // together from 0.8 s: in, out, in, out
  EXPECT_DOUBLE_EQ(a1->alpha, 1);
  EXPECT_DOUBLE_EQ(a3->alpha, 1);
  t.wait(600);
  EXPECT_DOUBLE_EQ(a1->alpha, 0);
  EXPECT_DOUBLE_EQ(a2->alpha, 0);
  EXPECT_TRUE(a1->visible);
}

TEST(Payout, CountSoundLoopsUntilTheCountEnds) {
  Table t;
  t.device.sound.lengthsMs["winCountSnd"] = 120;
  auto m = t.open(1);
  m->checkPayout(0, 0, 0);  // 100 x 3: ten ticks, 500 ms
  t.wait(500);
  auto& log = t.device.logs.entries["sound"];
  int plays = 0;
  for (const auto& e : log) plays += e == "play winCountSnd";
  EXPECT_EQ(plays, 5);  // at 0, 120, 240, 360 and 480 ms
  EXPECT_EQ(log[log.size() - 2], "stop winCountSnd");
  EXPECT_EQ(log.back(), "play winEndSnd");
  t.wait(1000);
  EXPECT_EQ(log.back(), "play winEndSnd");
}

// Over a long seeded run on every machine with random bets, with every bonus taken as a player would
// (level rewards, picks, wheel prizes, double or nothing), the stored balance is always the start plus
// every win minus every bet and stake, counted here from what the screens show.
TEST(Money, NoCreditIsLostOrMadeOverManySpins) {
  const double start = 1e9;
  Table t(start);
  t.device.store.set("levelNumber", 24.0);
  t.device.random.seed(99);
  std::mt19937 pick(5);
  double expected = start;
  long spins = 0, wheels = 0, games = 0, rewards = 0;
  auto tapIn = [](const DisplayPtr& page, const char* name) {
    if (auto b = page->childAs<Button>(name)) b->tap();
  };
  for (int round = 0; round < 9 * 12; ++round) {
    auto m = t.open(round % 9 + 1);
    auto spin = m->view()->childAs<Button>("buttonCont/spinBtn");
    auto betOne = m->view()->childAs<Button>("buttonCont/betOneBtn");
    // Plays out whatever the last count end opened, crediting what each bonus pays.
    auto settle = [&] {
      for (int step = 0;; ++step) {
        ASSERT_LT(step, 1000) << "the machine never came back, spin " << spins;
        if (m->levelUpMessage()) {
          expected += *t.device.store.number("levelNumber") * 100;
          ++rewards;
          tapIn(m->levelUpMessage(), "okBtn");
        }
        if (m->multiplierPick()) tapIn(m->multiplierPick(), "box1");
        if (m->multiplierWon()) tapIn(m->multiplierWon(), "thankYou");
        if (m->wheel()) tapIn(m->wheel()->view(), "spinWheelBtn");
        if (m->wheelPrize()) {
          expected += static_cast<double>(m->wheelPrizeAmount());
          ++wheels;
          tapIn(m->wheelPrize(), "collectBtn");
        }
        if (spin->mouseEnabled && !m->levelUpMessage() && !m->multiplierPick() && !m->multiplierWon() && !m->wheel() &&
            !m->wheelPrize() && !m->cardGame() && m->counted() == m->win())
          return;  // nothing open and no count running
        t.wait(100);
      }
    };
    for (int i = 0; i < 1000; ++i, ++spins) {
      for (int presses = std::uniform_int_distribution<int>(0, 3)(pick); presses > 0; --presses) betOne->tap();
      const double multiplier = m->pendingMultiplier().value_or(1);
      const double before = t.balance();
      spin->tap();
      const long long bet = std::stoll(t.text(m, "betText"));
      ASSERT_EQ(t.balance(), before - static_cast<double>(bet)) << "spin " << spins;
      expected -= static_cast<double>(bet);
      // The stops are final once the payout has run: the count's first tick is the sign.
      while (m->win() == 0 && !spin->mouseEnabled && !m->wheel()) t.wait(50);
      const double s1 = *m->stop(1), s2 = *m->stop(2), s3 = m->stop(3) == -1 ? m->table().wheelStop : *m->stop(3);
      expected += static_cast<double>(evaluate(m->table().number, s1, s2, s3).multiple * bet) * multiplier;
      settle();
      if (m->view()->find("DONbtn")->visible && pick() % 4 == 0) {
        const double stake = static_cast<double>(m->win());
        m->view()->childAs<Button>("DONbtn")->tap();
        ASSERT_TRUE(m->cardGame());
        expected -= stake;
        tapIn(m->cardGame()->view(), pick() % 2 ? "redBtn" : "blackBtn");
        const double won = std::stod(*m->cardGame()->field("bonusWon"));
        t.wait(3000);
        expected += won;
        ++games;
        settle();
      }
      ASSERT_EQ(t.balance(), expected) << "spin " << spins << " machine " << m->table().number << " bet " << bet
                                       << " stops " << s1 << "," << s2 << "," << s3 << " mult " << multiplier
                                       << " wheels " << wheels << " games " << games << " rewards " << rewards
                                       << " diff " << (expected - t.balance()) << " winMoney " << m->win();
    }
    t.app->main().gotoLobby();
    t.wait(4000);
  }
  EXPECT_GE(spins, 100000);
  EXPECT_GT(wheels, 1000);
  EXPECT_GT(games, 1000);
  EXPECT_GT(rewards, 10);
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// The pick draws 2 x ceil(10 r); a draw of exactly 0 would make a multiplier of 0 that wipes the next
// win, so it counts as the lowest value, 2.
TEST(Pick, MultiplierDrawCoversTwoToTwenty) {
  struct Row {
    double r, want;
  };
  for (Row row :
       {Row{0, 2}, Row{0.05, 2}, Row{0.1, 2}, Row{0.1000001, 4}, Row{0.35, 8}, Row{0.95, 20}, Row{0.9999999, 20}}) {
    SCOPED_TRACE(row.r);
    Table t;
    auto m = t.open(1);
    t.app->main().shared().totalSpins = 24;
    m->checkSpinStreak();
    ASSERT_TRUE(m->multiplierPick());
    t.device.random.queue(row.r);
    m->openMultiplier();
    EXPECT_EQ(m->pendingMultiplier(), row.want);
    EXPECT_FALSE(m->multiplierPick());
    EXPECT_TRUE(m->multiplierWon());
  }
}

}  // namespace
}  // namespace vm
