#include "machine/PayTable.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>

#include "catalogue/bonus.h"
#include "catalogue/paytables.h"
#include "machine/Evaluator.h"

namespace vm {
namespace {

using catalogue::ClassMask;
using catalogue::SymbolClass;

constexpr ClassMask bit(SymbolClass c) { return catalogue::classBit(c); }

// The three cells of a line before it is placed on the reels.
using Cells = std::array<ClassMask, 3>;

// The permutations of three cells: which cell each reel shows.
constexpr std::array<std::array<int, 3>, 6> kOrders{{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

bool matchesInOrder(const Cells& cells, const std::array<int, 3>& order, const std::array<SymbolClass, 3>& classes) {
  for (std::size_t r = 0; r < 3; ++r)
    if ((cells[static_cast<std::size_t>(order[r])] & bit(classes[r])) == 0) return false;
  return true;
}

// Every stop of the machine (whole and half steps) with its class, reel by reel.
struct Stops {
  std::array<std::vector<double>, 3> at;
  std::array<std::vector<SymbolClass>, 3> classes;
};

Stops stopsOf(int machine) {
  Stops s;
  for (int r = 0; r < 3; ++r)
    for (double stop = 0; stop <= topStop(machine, r + 1); stop += 0.5) {
      s.at[static_cast<std::size_t>(r)].push_back(stop);
      const double onReel[3] = {r == 0 ? stop : 0, r == 1 ? stop : 0, r == 2 ? stop : 0};
      s.classes[static_cast<std::size_t>(r)].push_back(
          evaluate(machine, onReel[0], onReel[1], onReel[2]).classes[static_cast<std::size_t>(r)]);
    }
  return s;
}

// The combinations the paytable names: three alike, the wild triples, the sets, the cherries, and
// each wild beside a pair or a pair of wilds beside a symbol. Which of them pay, and how much, the
// evaluator says.
std::vector<Cells> candidates(int machine) {
  const catalogue::Paytable& p = *catalogue::paytables[static_cast<std::size_t>(machine - 1)];
  const ClassMask cherry = bit(SymbolClass::cherry);
  std::vector<SymbolClass> alike;  // classes with a three-of-a-kind value
  for (int c = 1; c < catalogue::symbolClassCount; ++c)
    if ((*p.threeOfAKind)[static_cast<std::size_t>(c)] > 0) alike.push_back(static_cast<SymbolClass>(c));
  auto wild = [&](SymbolClass c) { return (p.wilds & bit(c)) != 0; };

  std::vector<Cells> out;
  for (SymbolClass c : alike) out.push_back({bit(c), bit(c), bit(c)});
  for (const auto& t : p.wildTriples) out.push_back({bit(t.kinds[0]), bit(t.kinds[1]), bit(t.kinds[2])});
  for (const auto& set : p.mixedSets) out.push_back({set.members, set.members, set.members});
  out.push_back({cherry, cherry, kAnySymbol});
  out.push_back({cherry, kAnySymbol, kAnySymbol});
  for (const auto& w : p.singleWilds) {
    for (SymbolClass c : alike)
      if (!wild(c)) out.push_back({bit(w.kind), bit(c), bit(c)});
    for (const auto& set : p.mixedSets) out.push_back({bit(w.kind), set.members, set.members});
    out.push_back({bit(w.kind), cherry, kAnySymbol});
  }
  for (const auto& w : p.wildPairs)
    for (SymbolClass c : alike)
      if (!wild(c)) out.push_back({bit(w.a), bit(w.b), bit(c)});
  return out;
}

std::vector<PayLine> build(int machine) {
  const Stops s = stopsOf(machine);
  std::vector<PayLine> lines;
  for (const Cells& cells : candidates(machine)) {
    // The line pays the least of every combination it shows; its example is one that pays that,
    // preferring whole stops, so that each of its symbols can be drawn.
    bool found = false, exampleWhole = false;
    PayLine line;
    for (std::size_t a = 0; a < s.at[0].size(); ++a)
      for (std::size_t b = 0; b < s.at[1].size(); ++b)
        for (std::size_t c = 0; c < s.at[2].size(); ++c) {
          const std::array<SymbolClass, 3> classes{s.classes[0][a], s.classes[1][b], s.classes[2][c]};
          for (const auto& order : kOrders) {
            if (!matchesInOrder(cells, order, classes)) continue;
            const std::array<double, 3> stops{s.at[0][a], s.at[1][b], s.at[2][c]};
            const std::int64_t m = evaluate(machine, stops[0], stops[1], stops[2]).multiple;
            // A symbol cell needs a whole stop to be drawn; an "any" cell shows no symbol.
            bool whole = true;
            for (std::size_t r = 0; r < 3; ++r)
              if (cells[static_cast<std::size_t>(order[r])] != kAnySymbol && classes[r] == SymbolClass::none)
                whole = false;
            if (!found || m < line.multiple || (m == line.multiple && whole && !exampleWhole)) {
              found = true;
              exampleWhole = whole;
              line.multiple = m;
              line.example = stops;
              for (std::size_t r = 0; r < 3; ++r) line.cells[r] = cells[static_cast<std::size_t>(order[r])];
            }
            break;
          }
        }
    if (!found || line.multiple <= 0) continue;
    // The same cells in another order are the same line.
    const bool known = std::any_of(lines.begin(), lines.end(), [&](const PayLine& l) {
      return std::any_of(kOrders.begin(), kOrders.end(), [&](const std::array<int, 3>& o) {
        for (std::size_t r = 0; r < 3; ++r)
          if (l.cells[r] != line.cells[static_cast<std::size_t>(o[r])]) return false;
        return true;
      });
    });
    if (!known) lines.push_back(line);
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const PayLine& x, const PayLine& y) { return x.multiple > y.multiple; });
  return lines;
}

}  // namespace

bool lineMatches(const PayLine& line, const std::array<SymbolClass, 3>& classes) {
  return std::any_of(kOrders.begin(), kOrders.end(),
                     [&](const std::array<int, 3>& o) { return matchesInOrder(line.cells, o, classes); });
}

const std::vector<PayLine>& payLines(int machine) {
  if (machine < 1 || machine > 9) throw std::out_of_range("machine number " + std::to_string(machine));
  // Worked out once per machine: the tables never change while the game runs.
  static std::array<std::vector<PayLine>, 9> built;
  static std::array<bool, 9> done{};
  const std::size_t i = static_cast<std::size_t>(machine - 1);
  if (!done[i]) {
    built[i] = build(machine);
    done[i] = true;
  }
  return built[i];
}

WheelPays wheelPays() {
  WheelPays w;
  std::int64_t sum = 0;
  for (int prize : catalogue::spinWinArray) {
    sum += prize;
    if (std::find(w.multiples.begin(), w.multiples.end(), prize) == w.multiples.end()) w.multiples.push_back(prize);
  }
  std::sort(w.multiples.begin(), w.multiples.end());
  const std::int64_t n = static_cast<std::int64_t>(catalogue::spinWinArray.size());
  const std::int64_t g = std::gcd(sum, n);
  w.meanNum = sum / g;
  w.meanDen = n / g;
  return w;
}

}  // namespace vm
