#pragma once
#include <cstdint>
#include <string>

namespace vm {

// Amounts as the player reads them: en-US digit grouping (5,000; -1,234,567), whole numbers only.
std::string formatNumber(std::int64_t n);

}  // namespace vm
