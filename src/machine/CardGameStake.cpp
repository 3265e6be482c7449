/*
 * Floors the stake at zero, then caps an already counted win by the balance: win 500 with balance
 * 300 stakes 300.
 */
#include "machine/CardGameStake.h"

#include <algorithm>

namespace vm {

CardGameStake cardGameStake(std::int64_t latestWin, bool stillCounting, std::int64_t balance) {
  CardGameStake s;
  s.fromCount = stillCounting;
  s.amount = std::max<std::int64_t>(latestWin, 0);
  if (!stillCounting) s.amount = std::min(s.amount, std::max<std::int64_t>(balance, 0));  // only credited money
  return s;
}

}  // namespace vm
