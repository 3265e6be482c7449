#pragma once
// Symbol classes of the nine machines: which class each stop carries on each reel.
// Data only; the evaluator in machine/ reads it. Depends on nothing.
//
// A stop index runs from 0 to the machine's top stop in steps of 0.5. The tables below hold
// the whole stops; a half step leaves the reel between two symbols and has no class. Reel 3's
// wheel symbol has no class either (`none`), so it pays nothing, is no wild and joins no set.
#include <array>
#include <cstdint>
#include <span>

namespace vm::catalogue {
// The tables are laid out by hand, a row a line.
// clang-format off

enum class SymbolClass : std::uint8_t {
  none,          // half step, or the wheel symbol on reel 3
  jackpot,       // also a wild kind on every machine
  red7,
  bar3,
  bar2,
  bar1,
  cherry,
  doubleWild,    // "double": second wild kind of machines 5 and 8
  reel3Wild,     // machines 6 and 7, reel 3 only
  symbol7,       // machine 9
  reel2Jackpot,  // machine 9, reel 2 only
  reel2Wild6,    // machine 9, reel 2 only
  reel2Wild8,    // machine 9, reel 2 only
};

inline constexpr int symbolClassCount = 13;

// A set of classes, one bit per class (bit n is SymbolClass n). `none` has a bit of its own so
// that a classless stop never looks like a member; no set or wild list names it.
using ClassMask = std::uint16_t;

constexpr ClassMask classBit(SymbolClass c) { return static_cast<ClassMask>(1u << static_cast<unsigned>(c)); }

template <typename... C>
constexpr ClassMask classSet(C... c) {
  return static_cast<ClassMask>((ClassMask{0} | ... | classBit(c)));
}

// Machine 9 shows class numbers in its debug text and picks its animation frames by them.
// A classless stop (half step, wheel symbol) shows its own stop value instead.
using ClassNumbers = std::array<std::int8_t, symbolClassCount>;

struct ClassTable {
  // Class of each whole stop, per reel; the length of a reel's list is its number of stops.
  std::array<std::span<const SymbolClass>, 3> reels;
  const ClassNumbers* numbers = nullptr;  // machine 9 only; elsewhere the debug shows stop indices
};

namespace classdata {
using enum SymbolClass;

// Machines 1 and 2. Stop 6 carries the wheel picture: on reels 1 and 2 it counts as a 1bar.
inline constexpr SymbolClass oneTwoReels12[] = {jackpot, red7, bar1, cherry, bar2, bar3, bar1};
inline constexpr SymbolClass oneTwoReel3[] = {jackpot, red7, bar1, cherry, bar2, bar3, none};

// Machines 3 and 4: thirteen stops, several per class; stop 8 is the wheel on reel 3.
inline constexpr SymbolClass threeFourReels12[] = {jackpot, bar3, bar2, bar1, bar3, bar1, cherry,
                                                   bar3,    bar1, red7, bar2, bar2, bar1};
inline constexpr SymbolClass threeFourReel3[] = {jackpot, bar3, bar2, bar1, bar3, bar1, cherry,
                                                 bar3,    none, red7, bar2, bar2, bar1};

// Machines 5 and 8: the first six stops as on machine 1, then the double and the wheel.
inline constexpr SymbolClass fiveEightReels12[] = {jackpot, red7, bar1, cherry, bar2, bar3, doubleWild, bar1};
inline constexpr SymbolClass fiveEightReel3[] = {jackpot, red7, bar1, cherry, bar2, bar3, doubleWild, none};

// Machines 6 and 7: reel 3 alone carries the extra wild at stop 6.
inline constexpr SymbolClass sixSevenReels12[] = {jackpot, red7, bar1, cherry, bar2, bar3, bar2, bar1};
inline constexpr SymbolClass sixSevenReel3[] = {jackpot, red7, bar1, cherry, bar2, bar3, reel3Wild, none};

// Machine 9: reel 2 has three wilds of its own (its stop 0 is reel2Jackpot, not jackpot).
inline constexpr SymbolClass nineReel1[] = {jackpot, red7, bar1, cherry, bar2, bar3, bar2, symbol7, bar1};
inline constexpr SymbolClass nineReel2[] = {reel2Jackpot, red7, bar1,    cherry,    bar2,
                                            bar3,         reel2Wild6, symbol7, reel2Wild8};
inline constexpr SymbolClass nineReel3[] = {jackpot, red7, bar1, cherry, bar2, bar3, bar2, symbol7, none};

// Indexed by SymbolClass. The wheel keeps its stop value (8), which is why reel2Wild8 is 9.
inline constexpr ClassNumbers nineNumbers = {
    /* none */ -1, /* jackpot */ 0, /* red7 */ 1, /* bar3 */ 5, /* bar2 */ 4, /* bar1 */ 2,
    /* cherry */ 3, /* doubleWild */ -1, /* reel3Wild */ -1, /* symbol7 */ 7,
    /* reel2Jackpot */ 10, /* reel2Wild6 */ 6, /* reel2Wild8 */ 9,
};
}  // namespace classdata

inline constexpr ClassTable classesOneTwo{{classdata::oneTwoReels12, classdata::oneTwoReels12, classdata::oneTwoReel3}};
inline constexpr ClassTable classesThreeFour{
    {classdata::threeFourReels12, classdata::threeFourReels12, classdata::threeFourReel3}};
inline constexpr ClassTable classesFiveEight{
    {classdata::fiveEightReels12, classdata::fiveEightReels12, classdata::fiveEightReel3}};
inline constexpr ClassTable classesSixSeven{
    {classdata::sixSevenReels12, classdata::sixSevenReels12, classdata::sixSevenReel3}};
inline constexpr ClassTable classesNine{{classdata::nineReel1, classdata::nineReel2, classdata::nineReel3},
                                        &classdata::nineNumbers};

// Machine n (1..9) at index n - 1. Machines 1 and 2, 3 and 4, 5 and 8, 6 and 7 share their reels.
inline constexpr std::array<const ClassTable*, 9> classTables = {
    &classesOneTwo, &classesOneTwo, &classesThreeFour, &classesThreeFour, &classesFiveEight,
    &classesSixSeven, &classesSixSeven, &classesFiveEight, &classesNine,
};

// clang-format on
}  // namespace vm::catalogue
