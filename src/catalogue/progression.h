#pragma once
// Diamonds, levels, the machines they unlock and the multiplier pick: the same on every machine.
// Data only.
#include <array>

namespace vm::catalogue {

// Diamonds earned at a count end: the first row whose bound is above the bet.
struct DiamondRow {
  long long betBelow;
  int diamonds;
};
inline constexpr std::array<DiamondRow, 11> diamondsByBet{{
    {50, 1},
    {100, 2},
    {500, 3},
    {1000, 4},
    {5000, 5},
    {10000, 6},
    {25000, 7},
    {50000, 8},
    {100000, 9},
    {150000, 10},
    {250000, 11},
}};
inline constexpr int kDiamondsAtTop = 12;

constexpr int diamondsFor(long long bet) {
  for (const auto& row : diamondsByBet)
    if (bet < row.betBelow) return row.diamonds;
  return kDiamondsAtTop;
}

// Diamonds to complete a level: 50 per level, never more than 900.
inline constexpr double kDiamondsPerLevel = 50;
inline constexpr double kMostDiamondsPerLevel = 900;
constexpr double diamondsRequired(double level) {
  return level * kDiamondsPerLevel < kMostDiamondsPerLevel ? level * kDiamondsPerLevel : kMostDiamondsPerLevel;
}

// The level-up reward, and the levels whose message announces a new machine.
inline constexpr double kRewardPerLevel = 100;
constexpr bool announcesNewMachine(double level) {
  return level <= 25 && static_cast<long long>(level) % 5 == 0 && level == static_cast<long long>(level);
}

// The lobby's tiles: the tile, the machine it opens and the level from which it can be played.
// Tiles are numbered by their place in the lobby, machines by class (1 gameOne ... 9 gameNine).
struct Unlock {
  int tile;
  int machine;
  int level;
};
inline constexpr std::array<Unlock, 9> machineUnlocks{{
    {6, 4, 0},
    {8, 7, 3},
    {9, 8, 6},
    {7, 9, 9},
    {4, 6, 12},
    {5, 3, 15},
    {1, 2, 18},
    {2, 5, 21},
    {3, 1, 24},
}};

// Every 25th count end of a run opens the six-box pick.
inline constexpr long long kCountEndsPerPick = 25;

}  // namespace vm::catalogue
