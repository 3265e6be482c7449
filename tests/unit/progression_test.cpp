#include <gtest/gtest.h>

#include "catalogue/progression.h"
#include "machine/Progression.h"
#include "platform/services/Stores.h"

namespace vm {
namespace {

// One check completes at most one level and carries the rest; the requirement grows by 50 a level
// up to 900; the reward is the new level times 100.
TEST(Progression, ACheckCompletesAtMostOneLevelAndCarriesTheRest) {
  struct Row {
    double diamond, level, required;
    double diamondAfter, levelAfter;
    bool up;
  };
  const Row rows[] = {
      {49, 1, 50, 49, 1, false},   {50, 1, 50, 0, 2, true}, {61, 1, 50, 11, 2, true},  // carry-over
      {250, 1, 50, 200, 2, true},                                                      // never two levels at once
      {905, 30, 900, 5, 31, true},                                                     // the cap
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.diamond);
    MemoryStore so;
    so.set("diamond", r.diamond);
    so.set("levelNumber", r.level);
    const LevelCheck c = checkLevel(so, r.required);
    EXPECT_EQ(c.levelledUp, r.up);
    EXPECT_EQ(c.diamond, r.diamondAfter);
    EXPECT_EQ(c.level, r.levelAfter);
    EXPECT_EQ(so.number("diamond"), r.diamondAfter);
    EXPECT_EQ(so.number("levelNumber"), r.levelAfter);
    EXPECT_GE(so.flushes, 1);
  }
  EXPECT_EQ(catalogue::diamondsRequired(18), 900);
  EXPECT_EQ(catalogue::diamondsRequired(17), 850);
  EXPECT_EQ(levelReward(25), 2500);

  MemoryStore so;
  so.set("diamond", 10.0);
  earnDiamonds(so, 50000);
  EXPECT_EQ(so.number("diamond"), 19);
  EXPECT_EQ(so.flushes, 1);
}

// Diamonds at every count end of the run but each 25th, which opens the pick instead.
TEST(Progression, EveryTwentyFifthCountEndOpensThePick) {
  for (long long n : {1LL, 24LL, 26LL, 49LL, 51LL}) EXPECT_FALSE(opensPick(n)) << n;
  for (long long n : {25LL, 50LL, 75LL, 2500LL}) EXPECT_TRUE(opensPick(n)) << n;
}

// The bar's requirement is the level it shows: a level-up moves it only once its display is over,
// so a check in between still holds the carried diamonds against the level just completed.
TEST(Progression, TheLevelBarsRequirementMovesWithWhatItShows) {
  struct Row {
    const char* step;
    double diamondBefore;  // stored before the step (-1: as the step before left it)
    double diamond, level, share;
    bool up;
    double requiredAfter;
  };
  const Row rows[] = {
      {"open", 40, 40, 3, 0, false, 150},  // open reports nothing but the requirement
      {"check", -1, 40, 3, 40.0 / 150, false, 150}, {"check", 161, 11, 4, 11.0 / 150, true, 150},
      {"check", 23, 23, 4, 23.0 / 150, false, 200},  // before the display is over: against 150, then 200
      {"shown", 30, 30, 4, 30.0 / 200, false, 200}, {"check", 199, 199, 4, 199.0 / 200, false, 200},
  };
  MemoryStore so;
  so.set("levelNumber", 3.0);
  LevelBar bar;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.step << " " << r.diamondBefore);
    if (r.diamondBefore >= 0) so.set("diamond", r.diamondBefore);
    const std::string step = r.step;
    if (step == "open") {
      bar.open(so);
    } else {
      const LevelBar::Shown s = step == "check" ? bar.check(so) : bar.levelUpShown(so);
      EXPECT_EQ(s.diamond, r.diamond);
      EXPECT_EQ(s.level, r.level);
      EXPECT_DOUBLE_EQ(s.share, r.share);
      EXPECT_EQ(s.levelledUp, r.up);
    }
    EXPECT_EQ(bar.required(), r.requiredAfter);
  }
}

}  // namespace
}  // namespace vm
