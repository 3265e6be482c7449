#pragma once
// The prize wheel: where each of its twelve segments stops under the pointer and what it pays.
// The same wheel on every machine. Data only.
#include <array>

namespace vm::catalogue {

// Rotation in degrees that puts segment i under the pointer: 17 + 30 i.
inline constexpr std::array<double, 12> spinPosArray{17, 47, 77, 107, 137, 167, 197, 227, 257, 287, 317, 347};
// Prize of segment i as a multiple of the bet.
inline constexpr std::array<int, 12> spinWinArray{5, 20, 10, 5, 30, 15, 10, 30, 25, 40, 15, 10};
// Full turns before the disc settles on its segment.
inline constexpr double kWheelTurns = 4;
inline constexpr double kWheelTurnMs = 5000;

}  // namespace vm::catalogue
