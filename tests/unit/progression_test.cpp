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

}  // namespace
}  // namespace vm
