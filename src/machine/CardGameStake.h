#pragma once
// What double or nothing plays for: the latest win. While that win is still counting it has not
// reached the balance, so the stake comes out of the count (which then credits the rest, and the
// credit display stops showing it on its way); once counted, the stake comes out of the balance,
// never more than the balance holds. A game left with no colour picked gives the stake back to
// where it came from.
#include <cstdint>

namespace vm {

struct CardGameStake {
  std::int64_t amount = 0;
  bool fromCount = false;  // taken out of the running count, not the balance
};

CardGameStake cardGameStake(std::int64_t latestWin, bool stillCounting, std::int64_t balance);

}  // namespace vm
