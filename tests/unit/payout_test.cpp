/*
 * Checks the payout arithmetic against tables of worked cases: what a spin credits, which big-win
 * tier an amount reaches, and which multiplier a draw gives.
 */
#include <gtest/gtest.h>

#include "machine/Payout.h"
#include "platform/Credits.h"

namespace vm {
namespace {

TEST(Payout, DoubleTimeThenThePickMultiplyTheBetTimesTheMultiple) {
  struct Row {
    std::int64_t multiple;
    long long bet;
    bool doubleTime;
    std::optional<std::int64_t> pick;
    std::int64_t plain, amount, multiplier;
  };
  const Row rows[] = {
      {10, 3, false, {}, 30, 30, 1},
      {10, 3, true, {}, 30, 60, 2},
      {10, 3, false, 6, 30, 180, 6},
      {10, 3, true, 6, 30, 360, 12},
      {0, 50000, true, 20, 0, 0, 40},  // a losing spin spends the pick all the same
      {1000, 50000, true, 20, 50000000, 2000000000, 40},
      {kMostCredits / 2, 3, true, 4, kMostCredits, kMostCredits, 8},  // stops at the limit, never wraps
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.multiple << " x " << r.bet);
    // The plain win leaves out both factors: 10 x 3 stays 30, while double time makes the amount
    // 60 and a pick of 6 makes it 360, multiplier 2 x 6 = 12.
    const SpinWin w = payout(r.multiple, r.bet, {r.doubleTime, r.pick});
    EXPECT_EQ(w.plain, r.plain);
    EXPECT_EQ(w.amount, r.amount);
    EXPECT_EQ(w.multiplier, r.multiplier);
  }
}

TEST(Payout, BigWinTiersByMultipleOfTheBet) {
  struct Row {
    std::int64_t amount;
    long long bet;
    int tier;
  };
  // Rows sit on both sides of the tier edges, 20, 50 and 100 times the bet: 60, 150 and 300 at a
  // bet of 3.
  const Row rows[] = {
      {57, 3, 0},  {60, 3, 1},    {149, 3, 1},    {150, 3, 2}, {299, 3, 2},
      {300, 3, 3}, {30000, 3, 3}, {2400, 100, 1}, {0, 0, 0},   {500, 0, 0},  // no bet, no multiple
  };
  for (const Row& r : rows) EXPECT_EQ(bigWinTier(r.amount, r.bet), r.tier) << r.amount << " at " << r.bet;
}

TEST(Payout, ThePickDrawsTwoToTwentyEachATenthOfTheTime) {
  struct Row {
    double draw, multiplier;
  };
  // A draw on an edge belongs to the lower tenth: 0.1 still gives 2, 0.5 gives 10.
  const Row rows[] = {{0, 2}, {0.05, 2}, {0.1, 2}, {0.1000001, 4}, {0.35, 8}, {0.5, 10}, {0.95, 20}, {0.9999999, 20}};
  for (const Row& r : rows) EXPECT_EQ(pickMultiplier(r.draw), r.multiplier) << r.draw;
}

}  // namespace
}  // namespace vm
