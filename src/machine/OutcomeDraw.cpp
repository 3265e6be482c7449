#include "machine/OutcomeDraw.h"

#include <cmath>

namespace vm {

namespace {
// Nearest whole number with halves rounded up.
double roundHalfUp(double v) { return std::floor(v + 0.5); }
}  // namespace

ForceNumbers drawForceNumbers(Random& rnd) {
  ForceNumbers f;
  f.oddRandom = static_cast<int>(roundHalfUp(rnd.next() * 100));
  f.oddWinRandom = static_cast<int>(roundHalfUp(rnd.next() * 100));
  return f;
}

double drawStop(const catalogue::MachineTable& table, int reel, const ForceNumbers& force, Random& rnd) {
  double span = table.topStop;
  if (table.shortSpan > 0) span = rnd.next() * 100 < table.shortSpanPercent ? table.shortSpan : table.topStop;
  double stop = roundHalfUp(rnd.next() * span / 0.5) * 0.5;
  if (force.oddWinRandom >= table.forceBelow) return stop;
  for (std::size_t b = 0; b < table.forceCount; ++b) {
    const auto& band = table.force[b];
    if (force.oddRandom < band.lo || force.oddRandom > band.hi) continue;
    const double forced = band.stop[static_cast<std::size_t>(reel - 1)];
    return forced != catalogue::kNotForced ? forced : stop;
  }
  return stop;
}

std::string stopDebugName(const catalogue::MachineTable& table, double stop) {
  if (!table.debugNames || stop != std::floor(stop) || stop < 0 ||
      stop >= static_cast<double>(table.debugNames->size()))
    return "";
  return (*table.debugNames)[static_cast<std::size_t>(stop)];
}

Nudge nudgeStops(const std::array<double, 3>& stops) {
  using catalogue::nudgeDownStops;
  using catalogue::nudgeUpStops;
  Nudge n;
  n.stops = stops;
  // Up first, then down; a move of reel 1 or 2 lengthens the wait, reel 3's does not.
  for (const double dir : {-1.0, 1.0}) {
    for (int r = 1; r <= 3; ++r) {
      const double s = stops[static_cast<std::size_t>(r - 1)];
      const bool moves = dir < 0 ? nudgeUpStops.contains(s) : nudgeDownStops.contains(s);
      if (!moves) continue;
      // Reel 1 of each direction starts at once; the others wait for the moves before them.
      n.moves.push_back({r, 100 * dir, r == 1 ? 0 : n.delaySeconds});
      n.stops[static_cast<std::size_t>(r - 1)] = s - 0.5 * dir;
      if (r < 3) n.delaySeconds += 0.5;
    }
  }
  return n;
}

}  // namespace vm
