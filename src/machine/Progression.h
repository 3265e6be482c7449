#pragma once
// Diamonds and levels, kept in the profile: what a count end earns, when the diamonds complete a
// level, and what a level pays. The machine screen animates what these report.
#include <cstdint>

#include "platform/services/Services.h"

namespace vm {

// Adds the diamonds a count end earns at this bet, written through.
void earnDiamonds(ProfileStore& so, long long bet);

struct LevelCheck {
  double diamond;   // diamonds now stored (carried over after a level-up)
  double level;     // level now stored
  bool levelledUp;  // this check completed a level
};

// Completes at most one level: a count end earns at most 12 diamonds and a level needs at least
// 50. `required` is the requirement of the level the player was in; the rest carries over.
LevelCheck checkLevel(ProfileStore& so, double required);

// The credits a level-up message pays when it is closed.
std::int64_t levelReward(double level);

}  // namespace vm
