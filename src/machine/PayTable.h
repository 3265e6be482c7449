#pragma once
// A machine's pay table as the player reads it: every paying combination of symbols, each with
// what it pays, worked out from the machine's own class table and paytable through the one
// evaluator, so the table shown can never disagree with what a spin pays.
//
// A line names a symbol class, a set of classes ("any bar") or any symbol at all for each of its
// three cells. The evaluator pays the same for a combination in any order, so a line matches its
// cells in any order. Lines overlap (three 3bars are also three of "any bar"): a combination pays
// what the richest line it matches says, and nothing when it matches none.
#include <array>
#include <cstdint>
#include <vector>

#include "catalogue/classes.h"

namespace vm {

// Every class, and the classless stops too (half steps, the wheel symbol).
inline constexpr catalogue::ClassMask kAnySymbol = 0xffff;

struct PayLine {
  std::array<catalogue::ClassMask, 3> cells{};  // shown reel by reel, in an order the reels can show
  std::array<double, 3> example{};              // whole stops that show the line, for its symbols
  std::int64_t multiple = 0;                    // multiple of the bet: the least the line pays
};

// Machine 1..9, richest line first.
const std::vector<PayLine>& payLines(int machine);

// Whether stops of these classes (reel 1 to 3) show the line, in any order.
bool lineMatches(const PayLine& line, const std::array<catalogue::SymbolClass, 3>& classes);

// What the wheel can pay: its distinct multiples of the bet, smallest first, and the average prize
// as an exact fraction of the bet.
struct WheelPays {
  std::vector<int> multiples;
  std::int64_t meanNum = 0, meanDen = 1;
};
WheelPays wheelPays();

}  // namespace vm
