#pragma once
// The credits the game gives outside play, the same on every machine. Data only.
#include <cstdint>

namespace vm::catalogue {

// The balance of a first start, and of a start that finds the balance spent.
inline constexpr std::int64_t kStartingBalance = 5000;

// A count end that leaves the balance at or below this offers the "No Credits" gift.
inline constexpr std::int64_t kNoCreditsAtMost = 3;
inline constexpr std::int64_t kGiftCredits = 10000;

// What a machine's video button asks the ad manager to report when a rewarded video is watched to
// its end: the grant of double time. A video cut short reports 0 and grants nothing.
inline constexpr double kDoubleTimeGrant = 4999;

}  // namespace vm::catalogue
