#pragma once
// The prize wheel pays its segment's multiple of the bet of the spin that landed it. The prize is
// fixed when the segment is drawn, as the wheel starts to turn, and is the player's from then on:
// the pop-up shows it and the count credits it.
#include <cstdint>

namespace vm {

std::int64_t wheelPrize(int multiple, long long bet);

}  // namespace vm
