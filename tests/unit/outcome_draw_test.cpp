#include <gtest/gtest.h>

#include <deque>

#include "machine/OutcomeDraw.h"

namespace vm {
namespace {

// Hands out the reals it was given, in order.
struct Queue : Random {
  std::deque<double> values;
  explicit Queue(std::initializer_list<double> v) : values(v) {}
  double next() override {
    double v = values.front();
    values.pop_front();
    return v;
  }
};

const catalogue::MachineTable& machine(int n) { return *catalogue::machineByNumber(n); }

TEST(OutcomeDraw, ForceNumbersRoundHalvesUpOddRandomFirst) {
  Queue q{0.125, 0.995};
  const ForceNumbers f = drawForceNumbers(q);
  EXPECT_EQ(f.oddRandom, 13);
  EXPECT_EQ(f.oddWinRandom, 100);
}

TEST(OutcomeDraw, StopsAreUniformHalfStepsUnlessAForceBandNamesTheReel) {
  struct Row {
    int machine, reel;
    ForceNumbers force;
    std::initializer_list<double> draws;
    double stop;
  };
  const Row rows[] = {
      {1, 1, {50, 15}, {0.5}, 3},          // not forced: 0.5 x 6
      {1, 2, {50, 15}, {0.2}, 1},          // 1.2 -> 1 (nearest half step)
      {1, 3, {50, 15}, {0.999}, 6},        // the top end
      {1, 1, {2, 14}, {0.5}, 3},           // band 0-4 forces reel 3 only
      {1, 3, {2, 14}, {0.5}, 6},           // ... onto the wheel
      {3, 3, {2, 0}, {0.1}, 8},            // machine 3's wheel stop
      {1, 2, {7, 0}, {0.9}, 0},            // jackpot on every reel
      {1, 2, {100, 0}, {0.9}, 5.5},        // oddRandom 100 lies in no band
      {6, 1, {50, 50}, {0.5, 0.5}, 2.5},   // machines 6 and 7: a span of 5 for 90 % of draws
      {6, 1, {50, 50}, {0.95, 0.5}, 3.5},  // ... and 7 for the rest
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "machine " << r.machine << " reel " << r.reel << " odd " << r.force.oddRandom);
    Queue q(r.draws);
    EXPECT_EQ(drawStop(machine(r.machine), r.reel, r.force, q), r.stop);
    EXPECT_TRUE(q.values.empty());
  }
  EXPECT_EQ(stopDebugName(machine(1), 6), "spinWheel");
  EXPECT_EQ(stopDebugName(machine(1), 2.5), "");
  EXPECT_EQ(stopDebugName(machine(3), 1), "");
}

TEST(OutcomeDraw, NudgeMovesUpThenDownAndReelsOneAndTwoDelayThePayout) {
  const Nudge none = nudgeStops({1, 2, 3});
  EXPECT_TRUE(none.moves.empty());
  EXPECT_EQ(none.delaySeconds, 0);

  const Nudge n = nudgeStops({0.5, 2.5, 9.5});
  EXPECT_EQ(n.stops, (std::array<double, 3>{1, 2, 10}));
  ASSERT_EQ(n.moves.size(), 3u);
  // reel 1 up at once, reel 3 up after it, then reel 2 down after both
  EXPECT_EQ(n.moves[0].reel, 1);
  EXPECT_EQ(n.moves[0].by, -100);
  EXPECT_EQ(n.moves[0].delaySeconds, 0);
  EXPECT_EQ(n.moves[1].reel, 3);
  EXPECT_EQ(n.moves[1].delaySeconds, 0.5);
  EXPECT_EQ(n.moves[2].reel, 2);
  EXPECT_EQ(n.moves[2].by, 100);
  EXPECT_EQ(n.moves[2].delaySeconds, 0.5);
  EXPECT_EQ(n.delaySeconds, 1);
}

}  // namespace
}  // namespace vm
