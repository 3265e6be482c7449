#pragma once
// The payout evaluator shared by all nine machines: turns three stop indices into a multiple of
// the bet and the reels whose symbol animations show. Everything that differs between machines
// is read from the class tables and paytables in catalogue/; there is no per-machine code here.
// The modifiers (double time, the single multiplier) are applied on top by Payout.
#include <array>
#include <cstdint>
#include <string>

#include "catalogue/classes.h"

namespace vm {

struct Evaluation {
  std::int64_t multiple = 0;  // multiple of the bet before any modifier (double time, single multiplier)
  // Which reels' symbol animations become visible; all false when the spin pays nothing.
  // Beside a cherry only the cherries and the machine's highlighted wilds animate.
  std::array<bool, 3> animate{};
  // Machine 9: the class numbers of the three stops (a half step keeps its own value, the wheel
  // symbol is 8). Other machines: the stop indices.
  std::array<double, 3> classNumber{};
  std::array<catalogue::SymbolClass, 3> classes{};  // class of each reel's stop (none for a half step or the wheel)
};

// Machine 1..9; stop indices 0..top in steps of 0.5 (after the nudge on machines 3 and 4).
// Throws std::out_of_range for any other machine number or stop.
Evaluation evaluate(int machine, double stop1, double stop2, double stop3);

// Machine 9's debug text: the three class numbers joined by "<>" in shortest decimal form ("0<>6<>2.5").
std::string classDebugText(const Evaluation& e);

// Highest stop index of a reel of a machine (1..9), as its class table has it; reel 1..3.
double topStop(int machine, int reel);

}  // namespace vm
