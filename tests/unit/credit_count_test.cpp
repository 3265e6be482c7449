#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/CreditCount.h"
#include "platform/Credits.h"

namespace vm {
namespace {

// The amounts a count shows tick by tick from where the count before left the display.
std::vector<std::int64_t> ticks(const Count& c, std::int64_t shown) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < 20; ++i) {
    const CountTick t = nextTick(c, shown);
    shown = t.shown;
    out.push_back(shown);
    if (t.reached) return out;
  }
  return out;  // never reached: the table's row says what it wanted
}

TEST(CreditCount, StepsOfATenthRoundedUpUntilTheAmountIsReached) {
  struct Row {
    std::int64_t amount, from;
    std::vector<std::int64_t> shown;
  };
  const Row rows[] = {
      {0, 0, {0}},
      {3, 0, {1, 2, 3}},
      {11, 0, {2, 4, 6, 8, 10, 12}},  // the last tick passes the amount; the end shows the amount itself
      {1000, 0, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
      {200, 30, {50, 70, 90, 110, 130, 150, 170, 190, 210}},  // a later count goes on from the one before
      {20, 200, {202}},                                       // and ends at once when that is already past it
      {kMostCredits, kMostCredits - 5, {kMostCredits}},       // a step past the limit stops at it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.amount);
    EXPECT_EQ(ticks(startCount(r.amount, CountFor::spin), r.from), r.shown);
  }
}

TEST(CreditCount, WhatACountCreditsAndWhatItHolds) {
  // Nothing counts below zero; a stake taken out of a running count is neither shown nor credited.
  EXPECT_EQ(startCount(-40, CountFor::cardGame).amount, 0);
  Count win = startCount(500, CountFor::spin);
  EXPECT_EQ(creditsWhileCounting(win, 1000, 150), 1150);
  EXPECT_EQ(creditedAtEnd(win), 500);
  win.staked = 500;
  EXPECT_EQ(creditsWhileCounting(win, 1000, 150), 1000);
  EXPECT_EQ(creditedAtEnd(win), 0);
  EXPECT_EQ(creditsWhileCounting(win, kMostCredits, 150), kMostCredits);

  // The names are what credits due are stored under: a profile written before must still read.
  struct Row {
    CountFor source;
    const char* name;
    CountHold hold;
  };
  const Row rows[] = {
      {CountFor::spin, "spin", CountHold::spin},         {CountFor::wheelPrize, "wheelPrize", CountHold::wheel},
      {CountFor::cardGame, "cardGame", CountHold::none}, {CountFor::levelReward, "levelReward", CountHold::reward},
      {CountFor::gift, "gift", CountHold::none},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(std::string(countForName(r.source)), r.name);
    EXPECT_EQ(holdOf(r.source), r.hold) << r.name;
  }
}

}  // namespace
}  // namespace vm
