/*
 * Multiplies the bet by the evaluator's multiple, then applies double time and the pick to both
 * the amount and the kept multiplier.
 */
#include "machine/Payout.h"

#include <algorithm>
#include <cmath>

#include "platform/Credits.h"

namespace vm {

namespace {
constexpr std::int64_t kBigWinTiers[] = {20, 50, 100};  // multiples of the bet where each tier starts
}  // namespace

SpinWin payout(std::int64_t multiple, long long bet, const PayoutModifiers& modifiers) {
  SpinWin w;
  w.plain = mulCredits(multiple, bet);
  w.amount = w.plain;
  if (modifiers.doubleTime) {
    w.amount = mulCredits(w.amount, 2);
    w.multiplier = 2;
  }
  if (modifiers.pick) {
    w.amount = mulCredits(w.amount, *modifiers.pick);
    w.multiplier = mulCredits(w.multiplier, *modifiers.pick);
  }
  return w;
}

// A draw of 0.34 gives ceil(3.4) = 4 and so 8; without the max, a draw of 0 would give a
// multiplier of 0.
double pickMultiplier(double draw) { return 2 * std::max(1.0, std::ceil(10 * draw)); }

int bigWinTier(std::int64_t amount, long long bet) {
  if (bet <= 0) return 0;
  const std::int64_t multiple = amount / bet;
  int tier = 0;
  for (std::int64_t from : kBigWinTiers)
    if (multiple >= from) ++tier;
  return tier;
}

}  // namespace vm
