#pragma once
// How each machine pays, exactly: the return, hit rate, spread and wheel chance of one spin,
// worked out from the machine's tables alone (the force numbers, the half-step stop draw, the
// nudge, the evaluator and the wheel's segments), never from a simulation. Every figure is per
// credit staked and holds for any bet: wins are multiples of the bet.
#include <cstdint>
#include <string>

namespace vm {

// An exact fraction (reduced, positive denominator).
struct Fraction {
  __int128 num = 0, den = 1;
  double value() const { return static_cast<double>(num) / static_cast<double>(den); }
  std::string text() const;  // "1234/5678"
};

struct MachineOdds {
  int machine = 0;
  Fraction baseReturn;               // expected reel win per credit staked
  Fraction wheelChance;              // chance that a spin opens the bonus wheel
  Fraction returnWithWheel;          // the reel win plus the wheel's expected prize
  Fraction hitRate;                  // chance that the reels pay anything
  Fraction meanSquare;               // expected square of the whole return (reels and wheel), for the spread
  double stdDev = 0;                 // standard deviation of the whole return of one spin, per credit staked
  std::int64_t largestMultiple = 0;  // the largest reel win, as a multiple of the bet
};

// Machine 1..9.
MachineOdds machineOdds(int machine);

}  // namespace vm
