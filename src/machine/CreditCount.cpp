/*
 * Stateless arithmetic and lookups on a Count: the caller keeps the shown amount, passes it
 * through nextTick until reached is true, then adds creditedAtEnd to the balance.
 */
#include "machine/CreditCount.h"

#include <algorithm>

#include "platform/Credits.h"

namespace vm {

const char* countForName(CountFor c) {
  switch (c) {
    case CountFor::spin: return "spin";
    case CountFor::wheelPrize: return "wheelPrize";
    case CountFor::cardGame: return "cardGame";
    case CountFor::levelReward: return "levelReward";
    case CountFor::gift: return "gift";
  }
  return "?";
}

Count startCount(std::int64_t amount, CountFor source) {
  Count c;
  c.amount = std::max<std::int64_t>(amount, 0);
  c.source = source;
  return c;
}

// Rounding up keeps the step at least 1 for a positive amount, so small counts still advance: 7
// gives 1, 25 gives 3.
std::int64_t countStep(std::int64_t amount) { return amount / 10 + (amount % 10 != 0 ? 1 : 0); }

CountTick nextTick(const Count& count, std::int64_t shown) {
  const std::int64_t next = addCredits(shown, countStep(count.amount));
  return {next, next >= count.amount};
}

std::int64_t creditsWhileCounting(const Count& count, std::int64_t balance, std::int64_t shown) {
  // Any stake hides the whole shown amount, not just the staked part.
  return addCredits(balance, count.staked > 0 ? 0 : shown);
}

// A win of 500 with 200 staked credits 300.
std::int64_t creditedAtEnd(const Count& count) { return count.amount - count.staked; }

CountHold holdOf(CountFor source) {
  switch (source) {
    case CountFor::spin: return CountHold::spin;
    case CountFor::wheelPrize: return CountHold::wheel;
    case CountFor::levelReward: return CountHold::reward;
    case CountFor::cardGame:
    case CountFor::gift: return CountHold::none;
  }
  return CountHold::none;
}

}  // namespace vm
