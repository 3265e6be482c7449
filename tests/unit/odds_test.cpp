#include <gtest/gtest.h>

#include <cmath>

#include "catalogue/machines.h"
#include "machine/Ledger.h"
#include "machine/Odds.h"
#include "machine/Payout.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Game.h"

namespace vm {
namespace {

// The exact odds hold for the real engine: a seeded run of every machine, spun and its wheels
// collected as a player would, lands within five standard errors of each exact figure. The run is
// the same every time (seeded), so the test cannot flicker; five standard errors leave room for
// any seed while a wrong table or draw is off by far more.
TEST(Odds, ASeededRunOfTheEngineAgreesWithTheExactFigures) {
  constexpr int kSpins = 20000;
  for (int machine = 1; machine <= 9; ++machine) {
    SCOPED_TRACE(machine);
    Stage stage{1080, 1920};
    headless::Device device{stage.motion()};
    device.store.set("balance", 1e12);
    device.store.set("levelNumber", 30.0);
    device.random.seed(static_cast<std::uint64_t>(100 + machine));
    Game game(stage, gameArt(), device.services());
    stage.root()->addChild(game.view());
    stage.motion().advance(4000);
    game.main().openGame(machine);
    auto m = game.main().gameOnePage();
    auto spinBtn = m->view()->childAs<Button>("buttonCont/spinBtn");
    auto tapIn = [](const DisplayPtr& page, const std::string& path) { page->childAs<Button>(path)->tap(); };

    double total = 0;
    int hits = 0, wheels = 0;
    for (int i = 0; i < kSpins; ++i) {
      ASSERT_TRUE(spinBtn->mouseEnabled);
      m->moveReel();
      while (m->win() == 0 && !spinBtn->mouseEnabled && !m->wheel()) stage.motion().advance(50);
      const double reelWin = static_cast<double>(m->win()) / 3;
      double ret = reelWin;
      if (reelWin > 0) ++hits;
      while (!spinBtn->mouseEnabled && !m->wheel()) stage.motion().advance(50);
      if (m->wheel()) {
        ++wheels;
        stage.motion().advance(800);
        tapIn(m->wheel()->view(), "spinWheelBtn");
        stage.motion().advance(5000);
        ASSERT_TRUE(m->wheelPrize());
        ret += static_cast<double>(m->wheelPrizeAmount()) / 3;
        tapIn(m->wheelPrize(), "collectBtn");
        while (!spinBtn->mouseEnabled) stage.motion().advance(50);
      }
      total += ret;
    }
    const MachineOdds odds = machineOdds(machine);
    const double n = kSpins;
    const double sd = odds.stdDev / std::sqrt(n);
    EXPECT_NEAR(total / n, odds.returnWithWheel.value(), 5 * sd);
    const double hit = odds.hitRate.value(), wheel = odds.wheelChance.value();
    EXPECT_NEAR(hits / n, hit, 5 * std::sqrt(hit * (1 - hit) / n));
    EXPECT_NEAR(wheels / n, wheel, 5 * std::sqrt(wheel * (1 - wheel) / n));
  }
}

// Figures that can be worked out by hand: the wheel pays 215/12 of the bet on average, and the
// chance of the wheel on machines 1 and 2 is the uniform draw's 1/24 on reel 3 when the spin is
// not forced, plus the forced spins (oddWinRandom below 15) whose oddRandom 0..4 forces the wheel,
// plus those whose oddRandom of 100 lies in no band and so leaves reel 3 to the uniform draw.
// The ledger refuses a stored credit beyond the largest one play can pay: the best reel win of any
// machine at the top bet, with double time and the best pick, then doubled by a card game.
TEST(Odds, NoCreditPlayCanPayPassesTheLedgersBound) {
  std::int64_t best = 0;
  for (int m = 1; m <= 9; ++m) best = std::max(best, machineOdds(m).largestMultiple);
  EXPECT_EQ(best, kLargestReelMultiple);
  PayoutModifiers all;
  all.doubleTime = true;
  all.pick = 20;
  EXPECT_EQ(2 * payout(best, catalogue::betLadder.back(), all).amount, kLargestCredit);
}

TEST(Odds, TheWheelChanceOfMachineOneFollowsFromItsDraw) {
  const MachineOdds o = machineOdds(1);
  const double forced = 29.0 / 200, band = 4.5 / 100, noBand = 0.5 / 100;
  const double want = (1 - forced) / 24 + forced * band + forced * noBand / 24;
  EXPECT_NEAR(o.wheelChance.value(), want, 1e-12);
  EXPECT_NEAR(o.returnWithWheel.value() - o.baseReturn.value(), o.wheelChance.value() * 215 / 12, 1e-12);
  EXPECT_THROW(machineOdds(10), std::out_of_range);
}

}  // namespace
}  // namespace vm
