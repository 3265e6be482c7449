#pragma once
// The spin tables of the nine machines: stops, the uniform draw, the forced outcomes, the lights,
// the fast spin, the nudge and the sounds. One row per machine; the machine screen reads nothing
// else to tell machines apart. Data only.
#include <array>
#include <cstddef>

namespace vm::catalogue {
// The tables are laid out by hand, a row a line.
// clang-format off

// A stop list of fixed capacity; stops are exact multiples of 0.5, so comparing them is exact.
template <std::size_t N>
struct StopSet {
  std::array<double, N> stops{};
  std::size_t count = 0;
  constexpr bool contains(double s) const {
    for (std::size_t i = 0; i < count; ++i)
      if (stops[i] == s) return true;
    return false;
  }
};
using Stops3 = StopSet<3>;

inline constexpr double kNotForced = -1;

// One band of force numbers [lo, hi] and the stop it forces on each reel (kNotForced: the reel
// keeps its uniform stop).
struct ForceBand {
  int lo, hi;
  std::array<double, 3> stop;
};

struct MachineTable {
  int number;              // 1..9, by class
  const char* className;   // "gameOne" ... also the name of the machine's clip in the artwork
  const char* name;        // what its tile and its title call it: "Sapphire Stars"
  double topStop;          // stops run 0, 0.5, ... topStop
  // Machines 6 and 7 draw over a shorter span most of the time.
  double shortSpan;        // 0: always the top stop
  double shortSpanPercent; // draws whose 100 r is below this take the short span
  double wheelStop;        // reel 3's stop that shows the wheel symbol
  std::array<Stops3, 3> lightStops;  // per reel
  Stops3 fastSpinStops;
  bool nudges;             // machines 3 and 4 nudge half steps before the payout
  bool cutSpinSound;       // the spin sound stops when reel 3 lands
  int forceBelow;          // a spin is forced when oddWinRandom is below this
  std::array<ForceBand, 11> force;
  std::size_t forceCount;
  // Debug names of the stops shown in `logs`; null for machines without the debug text.
  const std::array<const char*, 8>* debugNames;
  // The payout shows class numbers in `logs` and picks animation frames by them (machine 9).
  bool classNumbered = false;
};

namespace tables {

constexpr double N = kNotForced;
constexpr Stops3 only0{{0}, 1};
constexpr Stops3 zeroSix{{0, 6}, 2};

inline constexpr std::array<const char*, 8> namesOneTwo{"jackpot", "red7", "1bar", "cherry",
                                                       "2bar",    "3bar", "spinWheel", nullptr};
inline constexpr std::array<const char*, 8> namesFiveEight{"jackpot", "red7", "1bar",   "cherry",
                                                          "2bar",    "3bar", "double", "spinWheel"};

constexpr std::array<ForceBand, 11> forceOneTwo{{
    {0, 4, {N, N, 6}},
    {5, 9, {0, 0, 0}},
    {10, 16, {1, 1, 1}},
    {17, 26, {5, 5, 5}},
    {27, 41, {4, 4, 4}},
    {42, 66, {2, 2, 2}},
    {67, 99, {3, 3, 3}},
}};
constexpr std::array<ForceBand, 11> forceThreeFour{{
    {0, 4, {N, N, 8}},
    {5, 9, {0, 0, 0}},
    {10, 16, {9, 9, 9}},
    {17, 26, {7, 7, 7}},
    {27, 41, {11, 11, 11}},
    {42, 66, {5, 5, 5}},
    {67, 99, {6, 6, 6}},
}};
constexpr std::array<ForceBand, 11> forceFiveEight{{
    {0, 3, {N, N, 7}},
    {4, 6, {0, 0, 0}},
    {7, 9, {6, 6, 6}},
    {10, 16, {1, 1, 1}},
    {17, 28, {5, 5, 5}},
    {29, 42, {4, 4, 4}},
    {43, 64, {2, 2, 2}},
    {65, 99, {3, 3, 3}},
}};
constexpr std::array<ForceBand, 11> forceSixSeven{{
    {0, 3, {N, N, 7}},
    {4, 6, {0, 0, 0}},
    {7, 9, {0, 0, 6}},
    {10, 16, {1, 1, 1}},
    {17, 28, {5, 5, 5}},
    {29, 42, {4, 4, 4}},
    {43, 64, {2, 2, 2}},
    {65, 99, {3, 3, 3}},
}};
constexpr std::array<ForceBand, 11> forceNine{{
    {0, 3, {N, N, 8}},
    {4, 5, {0, 0, 0}},
    {6, 7, {0, 6, 0}},
    {8, 9, {0, 8, 0}},
    {10, 15, {1, 1, 1}},
    {16, 21, {7, 7, 7}},
    {22, 29, {5, 5, 5}},
    {30, 42, {4, 4, 4}},
    {43, 64, {2, 2, 2}},
    {65, 99, {3, 3, 3}},
}};

constexpr MachineTable oneTwo(int n, const char* cls, const char* name) {
  return {n, cls, name, 6, 0, 0, 6, {only0, only0, only0}, {{0, 1}, 2}, false, false, 15, forceOneTwo, 7,
          &namesOneTwo};
}
constexpr MachineTable threeFour(int n, const char* cls, const char* name) {
  return {n, cls, name, 12, 0, 0, 8, {only0, only0, only0}, {{0, 9}, 2}, true, false, 15, forceThreeFour, 7,
          nullptr};
}
constexpr MachineTable fiveEight(int n, const char* cls, const char* name) {
  return {n,     cls,  name, 7,  0,  0, 7, {zeroSix, zeroSix, zeroSix}, {{0, 1, 6}, 3}, false,
          true,  15,   forceFiveEight, 8, &namesFiveEight};
}
constexpr MachineTable sixSeven(int n, const char* cls, const char* name) {
  return {n, cls, name, 7, 5, 90, 7, {only0, only0, only0}, {{0, 1}, 2}, false, true, 15, forceSixSeven, 8,
          nullptr};
}

}  // namespace tables

inline constexpr std::array<MachineTable, 9> machines{
    tables::oneTwo(1, "gameOne", "Classic 7s"),
    tables::oneTwo(2, "gameTwo", "Ruby Riches"),
    tables::threeFour(3, "gameThree", "Emerald Fortune"),
    tables::threeFour(4, "gameFour", "Sapphire Stars"),
    tables::fiveEight(5, "gameFive", "Golden Double"),
    tables::sixSeven(6, "gameSix", "Violet Wilds"),
    tables::sixSeven(7, "gameSeven", "Sunset Wilds"),
    tables::fiveEight(8, "gameEight", "Diamond Double"),
    MachineTable{9, "gameNine", "Royal Nine", 8, 0, 0, 8, {tables::only0, tables::zeroSix, tables::only0},
                 {{0, 1}, 2}, false, true, 15, tables::forceNine, 10, nullptr, true},
};

// Machines 3 and 4 move a reel standing between two symbols onto a whole one before the payout.
inline constexpr StopSet<3> nudgeUpStops{{0.5, 9.5, 11.5}, 3};
inline constexpr StopSet<3> nudgeDownStops{{2.5, 3.5, 4.5}, 3};

// The bet ladder, the same on every machine.
inline constexpr std::array<long long, 10> betLadder{3, 10, 50, 100, 250, 500, 1000, 10000, 25000, 50000};

// Machine by number (1..9) or by class name; null when there is none.
constexpr const MachineTable* machineByNumber(int n) {
  return n >= 1 && n <= 9 ? &machines[static_cast<std::size_t>(n - 1)] : nullptr;
}
inline const MachineTable* machineByClass(const char* cls) {
  for (const auto& m : machines) {
    const char *a = m.className, *b = cls;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return &m;
  }
  return nullptr;
}

// clang-format on
}  // namespace vm::catalogue
