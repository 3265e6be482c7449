#pragma once
// The spin being played, as critical memory: its outcome is drawn whole when its bet is taken and
// written in that same flush (machine, bet, the stops after the nudge, the win they pay with the
// modifiers then in force, whether reel 3 rests on the wheel stop, its row in the spin history),
// so a game killed at any moment of the spin completes it at its next start without drawing again.
// When its count ends the record goes; a wheel it won and that has not been spun is then kept as
// the wheel owed until it turns.
//
// More than one spin can be in play: a machine the player left goes on with its spin to the end of
// its count, while the player may already spin on the next machine. Each spin has a record of its
// own, known by its row, and the end of one spin's count takes away its own record only.
//
// Keys beside the balance, outside the game's own: spinInProgress (text, one record a spin, oldest
// first, separated by ';') and wheelOwed (text). A record that no play can write (a machine, bet or
// stop that does not exist, a win beyond the largest credit) reads as damaged: it is set aside,
// never completed, and the others are completed as they are.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/Services.h"

namespace vm {

struct SpinInProgress {
  int machine = 0;  // 1..9
  std::int64_t bet = 0;
  std::array<double, 3> stops{};  // where the reels rest, after the nudge
  std::int64_t win = 0;           // what the count pays, modifiers included
  std::int64_t multiplier = 1;    // what the modifiers made of the reels' win
  bool wheel = false;             // reel 3 rests on the wheel stop
  int row = 0;                    // the spin's row in the history
  bool operator==(const SpinInProgress&) const = default;
};

struct WheelOwed {
  int machine = 0;
  std::int64_t bet = 0;
  int row = 0;
  bool operator==(const WheelOwed&) const = default;
};

// What the profile holds of each; `damaged` counts the records that are there but cannot be read.
struct SpinRecords {
  std::vector<SpinInProgress> spins;  // oldest first
  std::optional<WheelOwed> wheel;
  int damaged = 0;
  // The record of the spin on that row, if it is still in play.
  const SpinInProgress* spin(int row) const;
};

// Writes the spin's record, in place of the one on its row if there is one.
void writeSpinInProgress(ProfileStore& so, const SpinInProgress& spin);
// The spin on that row is over: its record goes, the others stay.
void endSpinInProgress(ProfileStore& so, int row);
void endAllSpinsInProgress(ProfileStore& so);
void writeWheelOwed(ProfileStore& so, const std::optional<WheelOwed>& wheel);
SpinRecords readSpinRecords(const ProfileStore& so);
// Moves each damaged record to spinSetAside (as it was found); returns how many there were.
int setAsideDamagedSpins(ProfileStore& so);

}  // namespace vm
