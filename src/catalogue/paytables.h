#pragma once
// Paytables of the nine machines: what each combination of symbol classes is worth, as a
// multiple of the bet. Data only; the one evaluator in machine/ reads it for every machine.
// The cherry rules (1 for one cherry, 2 for two, 2 as a pair value beside a wild) are the same
// everywhere and live in the evaluator, not here.
#include <array>
#include <cstdint>
#include <span>

#include "catalogue/classes.h"

namespace vm::catalogue {
// The tables are laid out by hand, a row a line.
// clang-format off

// Indexed by SymbolClass; 0 means the class has no three-of-a-kind value.
using ThreeOfAKind = std::array<std::int32_t, symbolClassCount>;

struct SingleWild {
  SymbolClass kind;
  std::int32_t factor;  // on the pair value of the two other reels
};

struct WildPair {
  SymbolClass a, b;     // unordered
  std::int32_t factor;  // on the three-of-a-kind value of the third reel's class
};

struct WildTriple {
  std::array<SymbolClass, 3> kinds;  // unordered, not all alike
  std::int32_t multiple;
};

struct MixedSet {
  ClassMask members;
  std::int32_t multiple;
};

struct Paytable {
  ClassMask wilds;
  const ThreeOfAKind* threeOfAKind;
  std::span<const SingleWild> singleWilds;
  std::span<const WildPair> wildPairs;
  std::span<const WildTriple> wildTriples;
  std::span<const MixedSet> mixedSets;  // tried in this order
  ClassMask highlighted;                // wilds animated beside a cherry
};

namespace paydata {
using enum SymbolClass;

constexpr ThreeOfAKind threeOfAKind(std::int32_t jp, std::int32_t dbl, std::int32_t r7, std::int32_t s7,
                                    std::int32_t b3, std::int32_t b2, std::int32_t b1) {
  ThreeOfAKind t{};
  t[static_cast<int>(jackpot)] = jp;
  t[static_cast<int>(doubleWild)] = dbl;
  t[static_cast<int>(red7)] = r7;
  t[static_cast<int>(symbol7)] = s7;
  t[static_cast<int>(bar3)] = b3;
  t[static_cast<int>(bar2)] = b2;
  t[static_cast<int>(bar1)] = b1;
  t[static_cast<int>(cherry)] = 3;  // three cherries pay 3 on every machine
  return t;
}

//                                                  jackpot double red7 symbol7 3bar 2bar 1bar
inline constexpr ThreeOfAKind threeOneToFour = threeOfAKind(100, 0, 30, 0, 10, 8, 6);
inline constexpr ThreeOfAKind threeFive = threeOfAKind(100, 80, 30, 0, 10, 8, 6);
inline constexpr ThreeOfAKind threeEight = threeOfAKind(120, 40, 15, 0, 10, 6, 4);
inline constexpr ThreeOfAKind threeSixSeven = threeOfAKind(50, 0, 25, 0, 8, 6, 4);
// Machine 9's three jackpots are a wild triple (reel 2's stop 0 is reel2Jackpot), so no value here.
inline constexpr ThreeOfAKind threeNine = threeOfAKind(0, 0, 15, 12, 6, 4, 2);

inline constexpr MixedSet barSet[] = {{classSet(bar1, bar2, bar3), 1}};
// Machine 9's sets overlap, so their order decides: the richest first.
inline constexpr MixedSet nineSets[] = {
    {classSet(red7, symbol7), 8},
    {classSet(bar1, symbol7), 2},
    {classSet(bar1, bar2, bar3, symbol7), 1},
};

// Machines 1 and 4.
inline constexpr SingleWild singleOneFour[] = {{jackpot, 3}};
inline constexpr WildPair pairOneFour[] = {{jackpot, jackpot, 9}};
// Machines 2 and 3.
inline constexpr SingleWild singleTwoThree[] = {{jackpot, 2}};
inline constexpr WildPair pairTwoThree[] = {{jackpot, jackpot, 4}};

inline constexpr SingleWild singleFive[] = {{jackpot, 3}, {doubleWild, 2}};
inline constexpr WildPair pairFive[] = {{jackpot, jackpot, 9}, {doubleWild, doubleWild, 4}, {jackpot, doubleWild, 6}};
inline constexpr WildTriple tripleFive[] = {
    {{jackpot, jackpot, doubleWild}, 50}, {{jackpot, doubleWild, doubleWild}, 50}};

inline constexpr SingleWild singleEight[] = {{jackpot, 1}, {doubleWild, 1}};
inline constexpr WildPair pairEight[] = {
    {jackpot, jackpot, 144}, {doubleWild, doubleWild, 1}, {jackpot, doubleWild, 12}};
inline constexpr WildTriple tripleEight[] = {
    {{jackpot, jackpot, doubleWild}, 20}, {{jackpot, doubleWild, doubleWild}, 20}};

inline constexpr SingleWild singleSix[] = {{jackpot, 3}, {reel3Wild, 100}};
inline constexpr WildPair pairSix[] = {{jackpot, jackpot, 9}, {jackpot, reel3Wild, 300}};
inline constexpr SingleWild singleSeven[] = {{jackpot, 3}, {reel3Wild, 50}};
inline constexpr WildPair pairSeven[] = {{jackpot, jackpot, 9}, {jackpot, reel3Wild, 150}};
inline constexpr WildTriple tripleSixSeven[] = {{{jackpot, jackpot, reel3Wild}, 100}};

inline constexpr SingleWild singleNine[] = {{jackpot, 2}, {reel2Jackpot, 25}, {reel2Wild6, 10}, {reel2Wild8, 5}};
inline constexpr WildPair pairNine[] = {
    {jackpot, jackpot, 4}, {jackpot, reel2Jackpot, 50}, {jackpot, reel2Wild6, 20}, {jackpot, reel2Wild8, 10}};
inline constexpr WildTriple tripleNine[] = {
    {{jackpot, jackpot, reel2Jackpot}, 100},
    {{jackpot, jackpot, reel2Wild6}, 40},
    {{jackpot, jackpot, reel2Wild8}, 20}};
}  // namespace paydata

inline constexpr Paytable paytableOneFour{classSet(SymbolClass::jackpot), &paydata::threeOneToFour,
                                          paydata::singleOneFour, paydata::pairOneFour, {}, paydata::barSet,
                                          classSet(SymbolClass::jackpot)};
inline constexpr Paytable paytableTwoThree{classSet(SymbolClass::jackpot), &paydata::threeOneToFour,
                                           paydata::singleTwoThree, paydata::pairTwoThree, {}, paydata::barSet,
                                           classSet(SymbolClass::jackpot)};
inline constexpr Paytable paytableFive{classSet(SymbolClass::jackpot, SymbolClass::doubleWild), &paydata::threeFive,
                                       paydata::singleFive, paydata::pairFive, paydata::tripleFive, paydata::barSet,
                                       classSet(SymbolClass::jackpot)};
inline constexpr Paytable paytableEight{classSet(SymbolClass::jackpot, SymbolClass::doubleWild), &paydata::threeEight,
                                        paydata::singleEight, paydata::pairEight, paydata::tripleEight, paydata::barSet,
                                        classSet(SymbolClass::jackpot, SymbolClass::doubleWild)};
inline constexpr Paytable paytableSix{classSet(SymbolClass::jackpot, SymbolClass::reel3Wild), &paydata::threeSixSeven,
                                      paydata::singleSix, paydata::pairSix, paydata::tripleSixSeven, paydata::barSet,
                                      classSet(SymbolClass::jackpot)};
inline constexpr Paytable paytableSeven{classSet(SymbolClass::jackpot, SymbolClass::reel3Wild), &paydata::threeSixSeven,
                                        paydata::singleSeven, paydata::pairSeven, paydata::tripleSixSeven,
                                        paydata::barSet, classSet(SymbolClass::jackpot)};
inline constexpr ClassMask nineWilds = classSet(SymbolClass::jackpot, SymbolClass::reel2Jackpot,
                                                SymbolClass::reel2Wild6, SymbolClass::reel2Wild8);
inline constexpr Paytable paytableNine{nineWilds,          &paydata::threeNine, paydata::singleNine,
                                       paydata::pairNine,  paydata::tripleNine, paydata::nineSets,
                                       nineWilds};

// Machine n (1..9) at index n - 1.
inline constexpr std::array<const Paytable*, 9> paytables = {
    &paytableOneFour, &paytableTwoThree, &paytableTwoThree, &paytableOneFour, &paytableFive,
    &paytableSix,     &paytableSeven,    &paytableEight,    &paytableNine,
};

// clang-format on
}  // namespace vm::catalogue
