/*
 * Drives the bet controls and the two side payouts with tables of balances and expected results.
 * The bet rows are sequences: each step starts from the amount and position the step before left,
 * so their order matters. The stake rows stand alone, one call each, and the wheel prize is
 * checked with three direct calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/Bet.h"
#include "machine/CardGameStake.h"
#include "machine/WheelPrize.h"
#include "platform/Credits.h"

namespace vm {
namespace {

// Each row plays its controls in order from a new bet; after each, the bet and bet one's position.
constexpr std::int64_t kRich = 1000000000000;

TEST(Bet, EachControlHoldsTheBetAgainstTheBalanceByItsOwnRule) {
  enum Op { betOne, maxBet, spin };
  struct Step {
    Op op;
    std::int64_t balance;
    long long money;
    // Bet one's own position, which maxBet and fitTo leave alone, so it need not match money:
    // after max bet at 5000 the bet is 1000 while id stays 1.
    int id;
  };
  struct Row {
    const char* what;
    std::vector<Step> steps;
  };
  // The last spin row shows the floor: at a balance of 2 no step fits, yet the bet goes from 10 to
  // 3, the lowest step, and not to zero.
  const Row rows[] = {
      {"bet one climbs while the balance covers the next step, then wraps",
       {{betOne, 5000, 10, 1}, {betOne, 5000, 50, 2}, {betOne, 50, 3, 0}, {betOne, 10, 10, 1}, {betOne, 9, 3, 0}}},
      {"bet one wraps past the top",
       {{maxBet, kRich, 50000, 0},
        {betOne, kRich, 10, 1},
        {betOne, kRich, 50, 2},
        {betOne, kRich, 100, 3},
        {betOne, kRich, 250, 4},
        {betOne, kRich, 500, 5},
        {betOne, kRich, 1000, 6},
        {betOne, kRich, 10000, 7},
        {betOne, kRich, 25000, 8},
        {betOne, kRich, 50000, 9},
        {betOne, kRich, 3, 0}}},
      {"max bet takes the highest step strictly below the balance",
       {{maxBet, 250, 100, 0}, {maxBet, 251, 250, 0}, {maxBet, 4, 3, 0}}},
      {"max bet with no step below the balance leaves the bet", {{betOne, 10, 10, 1}, {maxBet, 3, 10, 1}}},
      {"a spin lowers a bet above the balance to the highest step not above it",
       {{maxBet, 1000000, 50000, 0}, {spin, 50000, 50000, 0}, {spin, 700, 500, 0}, {spin, 10, 10, 0}, {spin, 2, 3, 0}}},
      {"bet one goes on from its own position after max bet and a lowered bet",
       {{betOne, 5000, 10, 1}, {maxBet, 5000, 1000, 1}, {spin, 60, 50, 1}, {betOne, 5000, 50, 2}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bet bet;
    EXPECT_EQ(bet.money(), 3);
    for (const Step& s : r.steps) {
      // Read before the control runs, since fitTo must return true exactly when the balance was
      // below the bet it found: 700 against 50000 is true, 10 against 500 too, 50000 against 50000
      // false.
      const long long before = bet.money();
      if (s.op == betOne) bet.betOne(s.balance);
      if (s.op == maxBet) bet.maxBet(s.balance);
      if (s.op == spin) {
        EXPECT_EQ(bet.fitTo(s.balance), s.balance < before);
      }
      EXPECT_EQ(bet.money(), s.money) << "at " << s.balance;
      EXPECT_EQ(bet.id(), s.id) << "at " << s.balance;
    }
  }
}

TEST(Bet, TheCardGameStakesTheLatestWinAndTheWheelPaysItsMultiple) {
  struct StakeRow {
    std::int64_t win;
    bool counting;
    std::int64_t balance, stake;
  };
  const StakeRow stakes[] = {
      {500, true, 0, 500},      // still counting: out of the count, whatever the balance
      {500, false, 1000, 500},  // counted: out of the balance
      {500, false, 200, 200},   // never more than the balance holds
      {500, false, -5, 0},     {-3, true, 100, 0},
  };
  for (const StakeRow& r : stakes) {
    const CardGameStake s = cardGameStake(r.win, r.counting, r.balance);
    EXPECT_EQ(s.amount, r.stake) << r.win << " at " << r.balance;
    // Holds even when the stake is 0, as with the win of -3.
    EXPECT_EQ(s.fromCount, r.counting);
  }
  EXPECT_EQ(wheelPrize(5, 3), 15);
  EXPECT_EQ(wheelPrize(40, 50000), 2000000);
  // The product would be four times kMostCredits, so the prize stops at the limit.
  EXPECT_EQ(wheelPrize(40, kMostCredits / 10), kMostCredits);
}

}  // namespace
}  // namespace vm
