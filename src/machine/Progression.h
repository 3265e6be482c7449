#pragma once
// Diamonds and levels, kept in the profile: what a count end earns, when the diamonds complete a
// level, and what a level pays; and the run's streak of count ends, whose every 25th opens the
// multiplier pick instead of earning diamonds. The machine screen animates what these report.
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

// countEnds: the run's count ends over all machines, this one included. Each 25th opens the pick;
// every other count end earns diamonds.
bool opensPick(long long countEnds);

// A machine screen's level bar: the requirement its checks hold the diamonds against. It is the
// requirement of the level the bar shows, so it moves on with the bar: when the screen opens, after
// a check that completes no level, and once a level-up's display is over (until then a check still
// holds the carried diamonds against the level just completed).
class LevelBar {
 public:
  struct Shown {
    double diamond;  // diamonds stored
    double level;    // level stored
    double share;    // of the bar the diamonds fill, against the requirement they were held to
    bool levelledUp;
  };

  // The screen opens on the stored level.
  void open(const ProfileStore& so);
  // A check at a count end (or as the screen opens).
  Shown check(ProfileStore& so);
  // The level-up's display is over: the carried diamonds against the level just completed.
  Shown levelUpShown(const ProfileStore& so);
  double required() const { return required_; }

 private:
  void showLevel(double level);  // the one place the requirement moves
  double required_ = 0;
};

}  // namespace vm
