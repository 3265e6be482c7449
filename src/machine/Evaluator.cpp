#include "machine/Evaluator.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "catalogue/paytables.h"
#include "platform/Text.h"

namespace vm {
namespace {

using catalogue::ClassMask;
using catalogue::ClassTable;
using catalogue::Paytable;
using catalogue::SymbolClass;

constexpr std::size_t index(SymbolClass c) { return static_cast<std::size_t>(c); }
constexpr ClassMask bit(SymbolClass c) { return catalogue::classBit(c); }

std::int64_t threeOfAKind(const Paytable& p, SymbolClass c) { return (*p.threeOfAKind)[index(c)]; }

bool isWild(const Paytable& p, SymbolClass c) { return (p.wilds & bit(c)) != 0; }

// Multiple of the first mixed set that holds every class in `needed`, or -1 when none does.
std::int64_t firstMixedSet(const Paytable& p, ClassMask needed) {
  for (const auto& set : p.mixedSets)
    if ((set.members & needed) == needed) return set.multiple;
  return -1;
}

std::int64_t singleWildFactor(const Paytable& p, SymbolClass kind) {
  for (const auto& w : p.singleWilds)
    if (w.kind == kind) return w.factor;
  return 0;
}

std::int64_t wildPairFactor(const Paytable& p, SymbolClass a, SymbolClass b) {
  for (const auto& w : p.wildPairs)
    if ((w.a == a && w.b == b) || (w.a == b && w.b == a)) return w.factor;
  return 0;
}

void sort3(std::array<SymbolClass, 3>& k) {
  if (k[1] < k[0]) std::swap(k[0], k[1]);
  if (k[2] < k[1]) std::swap(k[1], k[2]);
  if (k[1] < k[0]) std::swap(k[0], k[1]);
}

std::int64_t wildTripleAmount(const Paytable& p, std::array<SymbolClass, 3> kinds) {
  sort3(kinds);
  for (const auto& w : p.wildTriples) {
    auto listed = w.kinds;
    sort3(listed);
    if (listed == kinds) return w.multiple;
  }
  return 0;
}

// What the two reels beside a single wild are worth before the wild's factor.
std::int64_t pairValue(const Paytable& p, SymbolClass a, SymbolClass b) {
  if (a == b && threeOfAKind(p, a) > 0) return threeOfAKind(p, a);
  if (const std::int64_t set = firstMixedSet(p, bit(a) | bit(b)); set >= 0) return set;
  if (a == SymbolClass::cherry || b == SymbolClass::cherry) return 2;
  return 0;
}

// The rule groups are tried in order and the first that applies is final, even at 0:
// three alike, then by the number of wild reels.
std::int64_t multipleOf(const Paytable& p, const std::array<SymbolClass, 3>& c) {
  if (c[0] == c[1] && c[1] == c[2]) return threeOfAKind(p, c[0]);

  const bool wild[3] = {isWild(p, c[0]), isWild(p, c[1]), isWild(p, c[2])};
  const int wilds = wild[0] + wild[1] + wild[2];
  switch (wilds) {
    case 3: return wildTripleAmount(p, c);
    case 2: {
      const int third = !wild[0] ? 0 : !wild[1] ? 1 : 2;
      const SymbolClass w1 = c[third == 0 ? 1 : 0];
      const SymbolClass w2 = c[third == 2 ? 1 : 2];
      return threeOfAKind(p, c[static_cast<std::size_t>(third)]) * wildPairFactor(p, w1, w2);
    }
    case 1: {
      const int w = wild[0] ? 0 : wild[1] ? 1 : 2;
      const SymbolClass a = c[w == 0 ? 1 : 0];
      const SymbolClass b = c[w == 2 ? 1 : 2];
      return pairValue(p, a, b) * singleWildFactor(p, c[static_cast<std::size_t>(w)]);
    }
    default: {
      if (const std::int64_t set = firstMixedSet(p, bit(c[0]) | bit(c[1]) | bit(c[2])); set >= 0) return set;
      const int cherries =
          (c[0] == SymbolClass::cherry) + (c[1] == SymbolClass::cherry) + (c[2] == SymbolClass::cherry);
      return cherries >= 2 ? 2 : cherries;
    }
  }
}

// Every machine has at most 25 half steps per reel, so a whole machine's outcomes fit in a
// small table. It is filled once from the rules above; a spin then costs one lookup.
constexpr int maxHalfSteps = 25;

struct Outcome {
  std::int32_t multiple;
  std::uint8_t animateMask;  // bit r: reel r's symbol animation shows
};

struct MachineLookup {
  int halfSteps = 0;  // stop values per reel: 0, 0.5, ..., top
  std::array<std::array<SymbolClass, maxHalfSteps>, 3> classes{};
  std::array<std::array<double, maxHalfSteps>, 3> numbers{};
  std::vector<Outcome> outcomes;  // reel 1 outermost
};

Outcome outcomeOf(const Paytable& p, const std::array<SymbolClass, 3>& c) {
  const std::int64_t multiple = multipleOf(p, c);
  std::uint8_t mask = 0;
  if (multiple > 0) {
    // Beside a cherry only the cherries and the highlighted wilds blink; otherwise all three.
    const ClassMask blinking = bit(SymbolClass::cherry) | p.highlighted;
    const bool anyCherry = c[0] == SymbolClass::cherry || c[1] == SymbolClass::cherry || c[2] == SymbolClass::cherry;
    for (int r = 0; r < 3; ++r)
      if (!anyCherry || (blinking & bit(c[static_cast<std::size_t>(r)])) != 0)
        mask |= static_cast<std::uint8_t>(1u << r);
  }
  return {static_cast<std::int32_t>(multiple), mask};
}

MachineLookup buildLookup(int machine) {
  const ClassTable& table = *catalogue::classTables[static_cast<std::size_t>(machine - 1)];
  const Paytable& pay = *catalogue::paytables[static_cast<std::size_t>(machine - 1)];
  MachineLookup m;
  m.halfSteps = static_cast<int>(table.reels[0].size() * 2 - 1);
  for (std::size_t r = 0; r < 3; ++r) {
    if (table.reels[r].size() != table.reels[0].size() || m.halfSteps > maxHalfSteps)
      throw std::logic_error("class table of machine " + std::to_string(machine) + " has uneven reels");
    for (int h = 0; h < m.halfSteps; ++h) {
      const std::size_t i = static_cast<std::size_t>(h);
      const SymbolClass c = (h & 1) ? SymbolClass::none : table.reels[r][i >> 1];
      m.classes[r][i] = c;
      m.numbers[r][i] = (table.numbers != nullptr && c != SymbolClass::none) ? (*table.numbers)[index(c)] : h * 0.5;
    }
  }
  const std::size_t n = static_cast<std::size_t>(m.halfSteps);
  m.outcomes.resize(n * n * n);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = 0; b < n; ++b)
      for (std::size_t c = 0; c < n; ++c)
        m.outcomes[(a * n + b) * n + c] = outcomeOf(pay, {m.classes[0][a], m.classes[1][b], m.classes[2][c]});
  return m;
}

const std::array<MachineLookup, 9>& lookups() {
  static const std::array<MachineLookup, 9> all = [] {
    std::array<MachineLookup, 9> built;
    for (int machine = 1; machine <= 9; ++machine) built[static_cast<std::size_t>(machine - 1)] = buildLookup(machine);
    return built;
  }();
  return all;
}

const MachineLookup& lookupOf(int machine) {
  if (machine < 1 || machine > 9) throw std::out_of_range("machine number " + std::to_string(machine));
  return lookups()[static_cast<std::size_t>(machine - 1)];
}

// A stop is a whole or half step within the reel; anything else is a caller's fault, not a loss.
std::size_t halfStepOf(const MachineLookup& m, int reel, double stop) {
  const double h = stop * 2;
  if (!(h >= 0 && h < m.halfSteps) || h != static_cast<double>(static_cast<int>(h)))
    throw std::out_of_range("stop " + shortestDecimal(stop) + " on reel " + std::to_string(reel + 1));
  return static_cast<std::size_t>(h);
}

}  // namespace

Evaluation evaluate(int machine, double stop1, double stop2, double stop3) {
  const MachineLookup& m = lookupOf(machine);
  const std::size_t h[3] = {halfStepOf(m, 0, stop1), halfStepOf(m, 1, stop2), halfStepOf(m, 2, stop3)};
  const std::size_t n = static_cast<std::size_t>(m.halfSteps);
  const Outcome o = m.outcomes[(h[0] * n + h[1]) * n + h[2]];

  Evaluation e;
  e.multiple = o.multiple;
  for (std::size_t r = 0; r < 3; ++r) {
    e.animate[r] = (o.animateMask >> r) & 1u;
    e.classes[r] = m.classes[r][h[r]];
    e.classNumber[r] = m.numbers[r][h[r]];
  }
  return e;
}

std::string classDebugText(const Evaluation& e) {
  return shortestDecimal(e.classNumber[0]) + "<>" + shortestDecimal(e.classNumber[1]) + "<>" +
         shortestDecimal(e.classNumber[2]);
}

double topStop(int machine, int reel) {
  if (reel < 1 || reel > 3) throw std::out_of_range("reel " + std::to_string(reel));
  return (lookupOf(machine).halfSteps - 1) * 0.5;
}

}  // namespace vm
