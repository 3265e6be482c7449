#pragma once
// A spin's win, from the evaluator's multiple to the amount its count credits: the bet times the
// multiple, doubled while double time runs, and times the pick's multiplier when one waits for
// this spin. A win of many times the bet is celebrated by tier. The machine screen shows the
// celebration these name.
#include <cstdint>
#include <optional>

namespace vm {

struct PayoutModifiers {
  bool doubleTime = false;           // rewarded double time is running
  std::optional<std::int64_t> pick;  // the multiplier a pick left for the next spin
};

struct SpinWin {
  std::int64_t plain = 0;       // the bet times the multiple: the reels show a win when it is above 0
  std::int64_t amount = 0;      // what the spin's count credits
  std::int64_t multiplier = 1;  // what the modifiers made of the plain win (kept in the spin's record)
};

// multiple: the evaluator's, before any modifier. The pick's multiplier is spent on this spin
// whether or not it wins.
SpinWin payout(std::int64_t multiple, long long bet, const PayoutModifiers& modifiers);

// The multiplier pick: a draw in [0, 1) picks 2, 4, ... 20, each a tenth of the time (a draw of
// exactly 0 counts as the lowest value).
double pickMultiplier(double draw);

// The big-win celebration's tier (its banner's frame): 0 none, 1 BIG from 20 times the bet, 2 HUGE
// from 50 times, 3 MEGA from 100 times.
int bigWinTier(std::int64_t amount, long long bet);

}  // namespace vm
