/*
 * Builds the spoken lines from fixed English words: the three stops, a cell of the pay table, and
 * the end of a count with the balance after it. Stops and cells both take their names from
 * symbolSaid, so a symbol sounds the same in either, while sourceSaid names the counts that are
 * not the spin's own. Nothing is kept between calls.
 */
#include "machine/Spoken.h"

#include "machine/Format.h"
#include "machine/PayTable.h"

namespace vm {

namespace {

// The symbols by their class, as the pay table names them.
const char* symbolSaid(catalogue::SymbolClass c) {
  using S = catalogue::SymbolClass;
  switch (c) {
    case S::jackpot:
    case S::reel2Jackpot: return "Jackpot";
    case S::red7: return "Red 7";
    case S::bar3: return "Triple bar";
    case S::bar2: return "Double bar";
    case S::bar1: return "Bar";
    case S::cherry: return "Cherry";
    case S::doubleWild: return "Double";
    case S::reel3Wild: return "Wild";
    case S::symbol7: return "Seven";
    case S::reel2Wild6: return "Wild 6";
    case S::reel2Wild8: return "Wild 8";
    case S::none: break;
  }
  return "Blank";
}

// What each count is for, when it is not the spin's own.
const char* sourceSaid(CountFor source) {
  switch (source) {
    case CountFor::wheelPrize: return "Wheel prize";
    case CountFor::cardGame: return "Double or nothing";
    case CountFor::levelReward: return "Level reward";
    case CountFor::gift: return "Gift";
    case CountFor::spin: break;
  }
  return "Win";
}

}  // namespace

std::string reelsSaid(const Evaluation& e, bool wheelOnReel3) {
  std::string said;
  for (std::size_t r = 0; r < 3; ++r) {
    if (r > 0) said += ", ";
    said += r == 2 && wheelOnReel3 ? "Wheel" : symbolSaid(e.classes[r]);
  }
  return said;
}

std::string cellSaid(catalogue::ClassMask mask) {
  using catalogue::SymbolClass;
  if (mask == kAnySymbol) return "Any";
  const catalogue::ClassMask bars = catalogue::classBit(SymbolClass::bar1) | catalogue::classBit(SymbolClass::bar2) |
                                    catalogue::classBit(SymbolClass::bar3);
  // This and the test above need an exact match; the bars plus a cherry are spelled out name by
  // name.
  if (mask == bars) return "Any bar";
  std::string said;
  for (int c = 1; c < catalogue::symbolClassCount; ++c) {
    const auto cls = static_cast<SymbolClass>(c);
    if ((mask & catalogue::classBit(cls)) == 0) continue;
    const std::string name = symbolSaid(cls);
    // Case matters in this search: "Bar" is not found inside "Triple bar", so both are said.
    if (said.find(name) != std::string::npos) continue;  // both jackpots say "Jackpot"
    said += (said.empty() ? "" : " or ") + name;
  }
  return said;
}

std::string countSaid(CountFor source, std::int64_t amount, int tier, std::int64_t balance) {
  // Indexed by tier, held to 0..3 below: 2 says "Huge win", 7 says "Mega win" and -1 plain "Win".
  static const char* const tiers[] = {"Win", "Big win", "Huge win", "Mega win"};
  std::string said;
  // Zero or less never reaches the tiers: a spin says "No win", a card game's count "Double or
  // nothing 0".
  if (amount <= 0)
    said = source == CountFor::spin ? "No win" : std::string(sourceSaid(source)) + " 0";
  else if (source == CountFor::spin)
    said = std::string(tiers[tier < 0 ? 0 : tier > 3 ? 3 : tier]) + " " + formatNumber(amount);
  else
    said = std::string(sourceSaid(source)) + " " + formatNumber(amount);
  return said + ", balance " + formatNumber(balance);
}

}  // namespace vm
