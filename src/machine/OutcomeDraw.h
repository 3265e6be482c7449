#pragma once
// The outcome draw of a spin: what each reel stops on, from the machine's tables and the random
// source alone. The machine screen draws the whole outcome as the spin's bet is taken (the force
// numbers, then each reel's stop in turn), so a spin is decided, and written down, before its reels
// turn.
#include <array>
#include <string>
#include <vector>

#include "catalogue/machines.h"
#include "platform/services/Services.h"

namespace vm {

// The spin's two force numbers, each 0..100: oddWinRandom decides whether the spin is forced,
// oddRandom onto which prepared outcome.
struct ForceNumbers {
  int oddRandom = 0;
  int oddWinRandom = 0;
};

// oddRandom first, then oddWinRandom.
ForceNumbers drawForceNumbers(Random& rnd);

// One reel's stop (reel 1..3): uniform over the span in half steps, unless the force numbers name
// a prepared stop for this reel.
double drawStop(const catalogue::MachineTable& table, int reel, const ForceNumbers& force, Random& rnd);

// The debug name of a stop on machines that have them; empty for a half step or a machine without.
std::string stopDebugName(const catalogue::MachineTable& table, double stop);

// The nudge of machines 3 and 4: some half steps move onto the whole stop beside them before the
// payout. Reels move up first (1, 2, 3), then down; each move of reel 1 or 2 delays the next one
// and the payout by half a second.
struct NudgeMove {
  int reel;             // 1..3
  double by;            // reel strip offset in canvas units (a half step is 100)
  double delaySeconds;  // after reel 3's landing wait
};
struct Nudge {
  std::array<double, 3> stops;  // the stops after the nudge
  std::vector<NudgeMove> moves;
  double delaySeconds = 0;  // until the payout
};
Nudge nudgeStops(const std::array<double, 3>& stops);

}  // namespace vm
