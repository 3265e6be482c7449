#pragma once
// The win count: every credit the machine pays reaches the balance through one. A count shows its
// amount rising in steps of a tenth (rounded up), one step per tick, and credits the whole amount
// at its end, less what a card game opened during the count took back out as its stake.
// The machine screen runs the ticks and shows what these report.
#include <cstdint>

namespace vm {

// Who a count credits for. Every count ends in countOver and advances the streak, but only the
// spin's own count ends the spin (its wheel check, its buttons); the others just pay.
enum class CountFor { spin, wheelPrize, cardGame, levelReward, gift };

// The name a credit due is written down under, and what the scenarios read.
const char* countForName(CountFor c);

// One count from countWin to countOver.
struct Count {
  std::int64_t amount = 0;
  CountFor source = CountFor::spin;
  std::int64_t staked = 0;  // taken back out by a card game opened while it still counted
  int due = 0;              // its entry among the credits due (0: none)
  bool over = false;
};

// A count of what a payout, prize or reward came to: nothing counts below zero.
Count startCount(std::int64_t amount, CountFor source);

inline constexpr double kCountTickMs = 50;

// What one tick adds to the amount shown: the smallest whole number not below a tenth of the amount.
std::int64_t countStep(std::int64_t amount);

// The amount shown after the next tick, and whether the count has reached its end. The shown
// amount carries over from the count before (a spin starts it at 0), so a count that starts at or
// above its own amount ends at its first tick.
struct CountTick {
  std::int64_t shown;
  bool reached;
};
CountTick nextTick(const Count& count, std::int64_t shown);

// The credit display while a count runs: the stored balance plus what the count has shown so far,
// unless a card game took it back out as its stake.
std::int64_t creditsWhileCounting(const Count& count, std::int64_t balance, std::int64_t shown);

// What the count's end adds to the stored balance.
std::int64_t creditedAtEnd(const Count& count);

// What a count holds until it ends. The spin, bet-one and max-bet buttons come back only once
// nothing holds them: a spin until its own count ends, a wheel's prize until its count ends, a
// level reward until its count ends. A card game's win and the gift hold nothing.
enum class CountHold { spin, wheel, reward, none };
CountHold holdOf(CountFor source);

}  // namespace vm
