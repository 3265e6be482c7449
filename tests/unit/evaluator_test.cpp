// The payout evaluator against the paytables as the game's designers wrote them: per family, a
// list of every paying combination with its multiple, tried top to bottom. Every stop triple of
// every machine (half steps included) must pay what the first matching row says, and 0 when no
// row matches. The reels are read from strip strings written out here, not from the catalogue,
// so a slip in the class tables shows up too.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/Evaluator.h"
#include "platform/Text.h"

namespace {

using vm::catalogue::SymbolClass;

// One letter per symbol class; '-' is a stop with no class (the wheel on reel 3, any half step).
//   J jackpot  7 red7  3 3bar  2 2bar  1 1bar  C cherry  D double  W reel3Wild
//   S symbol7  P reel2Jackpot  6 reel2Wild6  8 reel2Wild8
SymbolClass classOf(char letter) {
  // Letters are case sensitive, and each named class has exactly one letter, so a strip string
  // maps to one class per stop.
  switch (letter) {
    case 'J': return SymbolClass::jackpot;
    case '7': return SymbolClass::red7;
    case '3': return SymbolClass::bar3;
    case '2': return SymbolClass::bar2;
    case '1': return SymbolClass::bar1;
    case 'C': return SymbolClass::cherry;
    case 'D': return SymbolClass::doubleWild;
    case 'W': return SymbolClass::reel3Wild;
    case 'S': return SymbolClass::symbol7;
    case 'P': return SymbolClass::reel2Jackpot;
    case '6': return SymbolClass::reel2Wild6;
    case '8': return SymbolClass::reel2Wild8;
    // The '-' ends up here, and so would a mistyped letter in a strip: it yields none without an
    // error, and the mistake only surfaces when the class comparison or a payout fails.
    default: return SymbolClass::none;
  }
}

// The whole stops of each reel of each machine, stop 0 first.
struct Strips {
  // Indexed by reel from 0, while topStop counts reels from 1. The position of a character in the
  // string is its whole stop number.
  std::array<const char*, 3> reel;
};
// Indexed by machine number minus one. The three strings of a machine must have the same length,
// because halfStepsOf measures only the first and the sweeps use that count on all three reels.
const std::array<Strips, 9> strips = {{
    {{"J71C231", "J71C231", "J71C23-"}},                    // 1
    {{"J71C231", "J71C231", "J71C23-"}},                    // 2
    {{"J32131C317221", "J32131C317221", "J32131C3-7221"}},  // 3
    {{"J32131C317221", "J32131C317221", "J32131C3-7221"}},  // 4
    {{"J71C23D1", "J71C23D1", "J71C23D-"}},                 // 5
    {{"J71C2321", "J71C2321", "J71C23W-"}},                 // 6
    {{"J71C2321", "J71C2321", "J71C23W-"}},                 // 7
    {{"J71C23D1", "J71C23D1", "J71C23D-"}},                 // 8
    {{"J71C232S1", "P71C236S8", "J71C232S-"}},              // 9
}};

// Letter shown at stop index `halfStep / 2` of a reel.
char letterAt(int machine, int reel, int halfStep) {
  // Odd half steps lie between two symbols and give '-'. Even ones are halved to index the string:
  // on machine 1, reel 0, half step 6 is stop 3, 'C', while half step 5 is stop 2.5, '-'. Nothing
  // checks the range here, so halfStep must stay below halfStepsOf(machine).
  return (halfStep & 1)
             ? '-'
             : strips[static_cast<std::size_t>(machine - 1)].reel[static_cast<std::size_t>(reel)][halfStep / 2];
}

// Counts the positions of a reel with the half steps between its stops, but none after the last
// stop. Seven stops give 7 * 2 - 1 = 13 positions, numbered 0 to 12, and position 12 is stop 6.
int halfStepsOf(int machine) {
  return static_cast<int>(std::string(strips[static_cast<std::size_t>(machine - 1)].reel[0]).size()) * 2 - 1;
}

// Extra conditions that sets of letters can't express. otherTwoDiffer compares the letters that
// fill the second and third slots, so the wild belongs in the first slot; notAllAlike looks at all
// three reels.
enum class Rule { none, otherTwoDiffer, notAllAlike };

// A paying combination: three slots, each the letters it accepts, on any reels.
struct Row {
  // Only used in fault messages, so it has no effect on matching.
  std::string name;
  // Each string is a set of letters, not a sequence: "123" accepts any one bar.
  std::array<std::string, 3> slots;
  Rule rule;
  // Read with the index of the machine's column, so it needs one entry for each entry of
  // Family::columns, in the same order.
  std::vector<std::int64_t> multiple;  // one per column of the family
};

// Decides whether the three letters, given in reel order, can be dealt out to the row's slots in
// some order. Each reel fills exactly one slot, so a row that asks for two jackpots needs two
// reels showing one.
bool matches(const Row& row, const std::array<char, 3>& c) {
  // In each permutation p, p[i] is the reel whose letter goes into slot i. Reels C, 7, J fit
  // "jackpot, cherry, anything" through {2, 0, 1}: J from reel 2, C from reel 0 and 7 from reel 1.
  static constexpr int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  // Reordering can't change whether all three letters are equal, so this is settled once before
  // the permutations. 2 2 2 is refused, 2 2 3 goes on.
  if (row.rule == Rule::notAllAlike && c[0] == c[1] && c[1] == c[2]) return false;
  for (const auto& p : perms) {
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
      ok = row.slots[static_cast<std::size_t>(i)].find(c[static_cast<std::size_t>(p[i])]) != std::string::npos;
    // A clash only rules out this permutation. For J 2 2 every permutation that puts J first has 2
    // in both other slots, so the row fails as a whole; J 2 3 passes.
    if (ok && row.rule == Rule::otherTwoDiffer &&
        c[static_cast<std::size_t>(p[1])] == c[static_cast<std::size_t>(p[2])])
      ok = false;
    // One fitting order is enough; the remaining permutations could not change the answer.
    if (ok) return true;
  }
  return false;
}

// A group of machines that share a list of combinations and differ only in what the combinations
// pay.
struct Family {
  // The outer index picks the entry of Row::multiple. With {{1, 4}, {2, 3}}, machines 1 and 4 read
  // multiple[0], and machines 2 and 3 read multiple[1].
  std::vector<std::vector<int>> columns;  // machines of each column
  // The order counts, because the first matching row sets the payout. Narrow rows must come before
  // the wider ones that would also accept their letters.
  std::vector<Row> rows;
};

// Sweeps every half-step triple of every machine of the family and compares with the rows.
void checkFamily(const Family& family) {
  // Faults are gathered and reported together at the end, so one run shows a pattern across stops
  // instead of a single mismatch.
  std::vector<std::string> faults;
  for (std::size_t col = 0; col < family.columns.size(); ++col) {
    for (int machine : family.columns[col]) {
      // Kept per machine, so a row that occurs on one machine of a column is still reported if it
      // can't occur on another.
      std::vector<bool> rowUsed(family.rows.size(), false);
      // The sweep grows with the cube of this count: 13 positions make 2197 triples, and the 25 of
      // machines 3 and 4 make 15625.
      const int n = halfStepsOf(machine);
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
          for (int c = 0; c < n; ++c) {
            const std::array<char, 3> letters = {letterAt(machine, 0, a), letterAt(machine, 1, b),
                                                 letterAt(machine, 2, c)};
            // Stays 0 when no row matches, so a combination that pays without being listed is a
            // fault too.
            std::int64_t expected = 0;
            std::string why = "not listed";
            for (std::size_t r = 0; r < family.rows.size(); ++r)
              if (matches(family.rows[r], letters)) {
                // Stopping at the first match keeps wider rows from overwriting it. Three cherries
                // also fit "two cherry" and "one cherry", but must pay 3.
                expected = family.rows[r].multiple[col];
                why = family.rows[r].name;
                rowUsed[r] = true;
                break;
              }
            // Half steps become stop numbers by halving, which a double holds exactly, so no
            // rounding can move a stop off its position.
            const std::int64_t got = vm::evaluate(machine, a * 0.5, b * 0.5, c * 0.5).multiple;
            // The limit of 20 is shared by all machines of the family and only holds back payout
            // mismatches; rows that never occur are added regardless.
            if (got != expected && faults.size() < 20)
              faults.push_back("machine " + std::to_string(machine) + " stops " + vm::shortestDecimal(a * 0.5) + " " +
                               vm::shortestDecimal(b * 0.5) + " " + vm::shortestDecimal(c * 0.5) + " (" + why +
                               "): paid " + std::to_string(got) + ", expected " + std::to_string(expected));
          }
      // Catches mistakes in the list itself: a row hidden completely by earlier rows, or one
      // asking for letters the strips can't show together, would otherwise check nothing.
      for (std::size_t r = 0; r < family.rows.size(); ++r)
        if (!rowUsed[r])
          faults.push_back("machine " + std::to_string(machine) + ": row '" + family.rows[r].name + "' never occurs");
    }
  }
  std::string all;
  for (const auto& f : faults) all += f + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

// Non-wild letters of machines 1 to 8 (the wheel and half steps included).
const std::string plain = "7321C-";

// One jackpot multiplies the combination it completes by 3 on machines 1 and 4 and by 2 on
// machines 2 and 3, and two jackpots multiply it by the square. Three red7 pay 30, so two jackpots
// and a red7 pay 30 * 9 = 270 or 30 * 4 = 120. Two jackpots with the wheel or a half step match no
// row and pay 0.
TEST(Evaluator, FamilyAMachinesOneToFourPayEveryListedCombination) {
  checkFamily({{{1, 4}, {2, 3}},
               {
                   {"three jackpot", {"J", "J", "J"}, Rule::none, {100, 100}},
                   {"three red7", {"7", "7", "7"}, Rule::none, {30, 30}},
                   {"three 1bar", {"1", "1", "1"}, Rule::none, {6, 6}},
                   {"three 2bar", {"2", "2", "2"}, Rule::none, {8, 8}},
                   {"three 3bar", {"3", "3", "3"}, Rule::none, {10, 10}},
                   {"three cherry", {"C", "C", "C"}, Rule::none, {3, 3}},
                   {"two jackpot, red7", {"J", "J", "7"}, Rule::none, {270, 120}},
                   {"two jackpot, 1bar", {"J", "J", "1"}, Rule::none, {54, 24}},
                   {"two jackpot, 2bar", {"J", "J", "2"}, Rule::none, {72, 32}},
                   {"two jackpot, 3bar", {"J", "J", "3"}, Rule::none, {90, 40}},
                   {"two jackpot, cherry", {"J", "J", "C"}, Rule::none, {27, 12}},
                   {"jackpot, two red7", {"J", "7", "7"}, Rule::none, {90, 60}},
                   {"jackpot, two 1bar", {"J", "1", "1"}, Rule::none, {18, 12}},
                   {"jackpot, two 2bar", {"J", "2", "2"}, Rule::none, {24, 16}},
                   {"jackpot, two 3bar", {"J", "3", "3"}, Rule::none, {30, 20}},
                   {"jackpot, two cherry", {"J", "C", "C"}, Rule::none, {9, 6}},
                   {"jackpot, two different bars", {"J", "123", "123"}, Rule::otherTwoDiffer, {3, 2}},
                   {"jackpot, cherry, anything", {"J", "C", plain}, Rule::none, {6, 4}},
                   {"three bars not all alike", {"123", "123", "123"}, Rule::notAllAlike, {1, 1}},
                   {"two cherry", {"C", "C", plain}, Rule::none, {2, 2}},
                   {"one cherry", {"C", plain, plain}, Rule::none, {1, 1}},
               }});
}

// On machine 5 a jackpot multiplies by 3 and a double by 2, so jackpot, double, red7 pays 30 * 6 =
// 180. On machine 8 a single wild, or two doubles, leave the base value as it is, but jackpot with
// double multiplies by 12 and two jackpots by 144: red7 pays 15, 180 and 2160. Rows made up only
// of wilds have values of their own.
TEST(Evaluator, FamilyBMachinesFiveAndEightPayEveryListedCombination) {
  checkFamily({{{5}, {8}},
               {
                   {"three jackpot", {"J", "J", "J"}, Rule::none, {100, 120}},
                   {"three double", {"D", "D", "D"}, Rule::none, {80, 40}},
                   {"three red7", {"7", "7", "7"}, Rule::none, {30, 15}},
                   {"three 1bar", {"1", "1", "1"}, Rule::none, {6, 4}},
                   {"three 2bar", {"2", "2", "2"}, Rule::none, {8, 6}},
                   {"three 3bar", {"3", "3", "3"}, Rule::none, {10, 10}},
                   {"three cherry", {"C", "C", "C"}, Rule::none, {3, 3}},
                   {"two jackpot, double", {"J", "J", "D"}, Rule::none, {50, 20}},
                   {"two double, jackpot", {"D", "D", "J"}, Rule::none, {50, 20}},
                   {"two jackpot, red7", {"J", "J", "7"}, Rule::none, {270, 2160}},
                   {"two jackpot, 1bar", {"J", "J", "1"}, Rule::none, {54, 576}},
                   {"two jackpot, 2bar", {"J", "J", "2"}, Rule::none, {72, 864}},
                   {"two jackpot, 3bar", {"J", "J", "3"}, Rule::none, {90, 1440}},
                   {"two jackpot, cherry", {"J", "J", "C"}, Rule::none, {27, 432}},
                   {"two double, red7", {"D", "D", "7"}, Rule::none, {120, 15}},
                   {"two double, 1bar", {"D", "D", "1"}, Rule::none, {24, 4}},
                   {"two double, 2bar", {"D", "D", "2"}, Rule::none, {32, 6}},
                   {"two double, 3bar", {"D", "D", "3"}, Rule::none, {40, 10}},
                   {"two double, cherry", {"D", "D", "C"}, Rule::none, {12, 3}},
                   {"jackpot, double, red7", {"J", "D", "7"}, Rule::none, {180, 180}},
                   {"jackpot, double, 1bar", {"J", "D", "1"}, Rule::none, {36, 48}},
                   {"jackpot, double, 2bar", {"J", "D", "2"}, Rule::none, {48, 72}},
                   {"jackpot, double, 3bar", {"J", "D", "3"}, Rule::none, {60, 120}},
                   {"jackpot, double, cherry", {"J", "D", "C"}, Rule::none, {18, 36}},
                   {"jackpot, two red7", {"J", "7", "7"}, Rule::none, {90, 15}},
                   {"jackpot, two 1bar", {"J", "1", "1"}, Rule::none, {18, 4}},
                   {"jackpot, two 2bar", {"J", "2", "2"}, Rule::none, {24, 6}},
                   {"jackpot, two 3bar", {"J", "3", "3"}, Rule::none, {30, 10}},
                   {"jackpot, two cherry", {"J", "C", "C"}, Rule::none, {9, 3}},
                   {"jackpot, two different bars", {"J", "123", "123"}, Rule::otherTwoDiffer, {3, 1}},
                   {"jackpot, cherry, anything", {"J", "C", plain}, Rule::none, {6, 2}},
                   {"double, two red7", {"D", "7", "7"}, Rule::none, {60, 15}},
                   {"double, two 1bar", {"D", "1", "1"}, Rule::none, {12, 4}},
                   {"double, two 2bar", {"D", "2", "2"}, Rule::none, {16, 6}},
                   {"double, two 3bar", {"D", "3", "3"}, Rule::none, {20, 10}},
                   {"double, two cherry", {"D", "C", "C"}, Rule::none, {6, 3}},
                   {"double, two different bars", {"D", "123", "123"}, Rule::otherTwoDiffer, {2, 1}},
                   {"double, cherry, anything", {"D", "C", plain}, Rule::none, {4, 2}},
                   {"three bars not all alike", {"123", "123", "123"}, Rule::notAllAlike, {1, 1}},
                   {"two cherry", {"C", "C", plain}, Rule::none, {2, 2}},
                   {"one cherry", {"C", plain, plain}, Rule::none, {1, 1}},
               }});
}

// The W is on reel 3 alone, so no row asks for two of them; such a row would be reported as never
// occurring. It multiplies by 100 on machine 6 and 50 on machine 7, and a jackpot beside it adds a
// factor of 3: jackpot, W, red7 pays 25 * 300 = 7500 or 25 * 150 = 3750.
TEST(Evaluator, FamilyCMachinesSixAndSevenPayEveryListedCombination) {
  checkFamily({{{6}, {7}},
               {
                   {"three jackpot", {"J", "J", "J"}, Rule::none, {50, 50}},
                   {"three red7", {"7", "7", "7"}, Rule::none, {25, 25}},
                   {"three 3bar", {"3", "3", "3"}, Rule::none, {8, 8}},
                   {"three 2bar", {"2", "2", "2"}, Rule::none, {6, 6}},
                   {"three 1bar", {"1", "1", "1"}, Rule::none, {4, 4}},
                   {"three cherry", {"C", "C", "C"}, Rule::none, {3, 3}},
                   {"two jackpot, reel3Wild", {"J", "J", "W"}, Rule::none, {100, 100}},
                   {"two jackpot, red7", {"J", "J", "7"}, Rule::none, {225, 225}},
                   {"two jackpot, 1bar", {"J", "J", "1"}, Rule::none, {36, 36}},
                   {"two jackpot, 2bar", {"J", "J", "2"}, Rule::none, {54, 54}},
                   {"two jackpot, 3bar", {"J", "J", "3"}, Rule::none, {72, 72}},
                   {"two jackpot, cherry", {"J", "J", "C"}, Rule::none, {27, 27}},
                   {"jackpot, reel3Wild, red7", {"J", "W", "7"}, Rule::none, {7500, 3750}},
                   {"jackpot, reel3Wild, 1bar", {"J", "W", "1"}, Rule::none, {1200, 600}},
                   {"jackpot, reel3Wild, 2bar", {"J", "W", "2"}, Rule::none, {1800, 900}},
                   {"jackpot, reel3Wild, 3bar", {"J", "W", "3"}, Rule::none, {2400, 1200}},
                   {"jackpot, reel3Wild, cherry", {"J", "W", "C"}, Rule::none, {900, 450}},
                   {"jackpot, two red7", {"J", "7", "7"}, Rule::none, {75, 75}},
                   {"jackpot, two 1bar", {"J", "1", "1"}, Rule::none, {12, 12}},
                   {"jackpot, two 2bar", {"J", "2", "2"}, Rule::none, {18, 18}},
                   {"jackpot, two 3bar", {"J", "3", "3"}, Rule::none, {24, 24}},
                   {"jackpot, two cherry", {"J", "C", "C"}, Rule::none, {9, 9}},
                   {"jackpot, two different bars", {"J", "123", "123"}, Rule::otherTwoDiffer, {3, 3}},
                   {"jackpot, cherry, anything", {"J", "C", plain}, Rule::none, {6, 6}},
                   {"reel3Wild, two red7", {"W", "7", "7"}, Rule::none, {2500, 1250}},
                   {"reel3Wild, two 1bar", {"W", "1", "1"}, Rule::none, {400, 200}},
                   {"reel3Wild, two 2bar", {"W", "2", "2"}, Rule::none, {600, 300}},
                   {"reel3Wild, two 3bar", {"W", "3", "3"}, Rule::none, {800, 400}},
                   {"reel3Wild, two cherry", {"W", "C", "C"}, Rule::none, {300, 150}},
                   {"reel3Wild, two different bars", {"W", "123", "123"}, Rule::otherTwoDiffer, {100, 50}},
                   {"reel3Wild, cherry, anything", {"W", "C", plain}, Rule::none, {200, 100}},
                   {"three bars not all alike", {"123", "123", "123"}, Rule::notAllAlike, {1, 1}},
                   {"two cherry", {"C", "C", plain}, Rule::none, {2, 2}},
                   {"one cherry", {"C", plain, plain}, Rule::none, {1, 1}},
               }});
}

TEST(Evaluator, MachineNinePaysEveryListedCombination) {
  // Adds S to the letters that aren't wild, since machine 9 has symbol7 on all three reels. The
  // four wilds stay out, so the rows ending in "anything" can't take a triple with a second wild.
  const std::string plain9 = "7S321C-";
  // There is no row for three jackpots because reel 2 has no J; two jackpots are therefore reels 1
  // and 3, with the third letter from reel 2. The rows appended below rely on these coming first.
  Family nine{{{9}},
              {
                  {"three red7", {"7", "7", "7"}, Rule::none, {15}},
                  {"three symbol7", {"S", "S", "S"}, Rule::none, {12}},
                  {"three 3bar", {"3", "3", "3"}, Rule::none, {6}},
                  {"three 2bar", {"2", "2", "2"}, Rule::none, {4}},
                  {"three 1bar", {"1", "1", "1"}, Rule::none, {2}},
                  {"three cherry", {"C", "C", "C"}, Rule::none, {3}},
                  {"two jackpot, reel2Jackpot", {"J", "J", "P"}, Rule::none, {100}},
                  {"two jackpot, reel2Wild6", {"J", "J", "6"}, Rule::none, {40}},
                  {"two jackpot, reel2Wild8", {"J", "J", "8"}, Rule::none, {20}},
                  {"two jackpot, red7", {"J", "J", "7"}, Rule::none, {60}},
                  {"two jackpot, symbol7", {"J", "J", "S"}, Rule::none, {48}},
                  {"two jackpot, 1bar", {"J", "J", "1"}, Rule::none, {8}},
                  {"two jackpot, 2bar", {"J", "J", "2"}, Rule::none, {16}},
                  {"two jackpot, 3bar", {"J", "J", "3"}, Rule::none, {24}},
                  {"two jackpot, cherry", {"J", "J", "C"}, Rule::none, {12}},
              }};

  // Jackpot beside one of reel 2's wilds, and a third class: columns reel2Jackpot, reel2Wild6, reel2Wild8.
  const std::string reel2Wilds = "P68";
  // The multiples follow the order of reel2Wilds. They are the value of three of the third class
  // times 50, 20 or 10: for red7, worth 15, that makes 750, 300 and 150.
  const struct {
    const char* third;
    std::array<std::int64_t, 3> multiple;
  } thirds[] = {{"7", {750, 300, 150}}, {"S", {600, 240, 120}}, {"1", {100, 40, 20}},
                {"2", {200, 80, 40}},   {"3", {300, 120, 60}},  {"C", {150, 60, 30}}};
  // Adds 18 rows, six third classes by three wilds. Each wild gets a slot of its own because each
  // has its own multiple.
  for (const auto& t : thirds)
    for (std::size_t w = 0; w < 3; ++w)
      nine.rows.push_back({std::string("jackpot, ") + reel2Wilds[w] + ", " + t.third,
                           {"J", std::string(1, reel2Wilds[w]), t.third},
                           Rule::none,
                           {t.multiple[w]}});

  // One wild and the pair value of the other two, top to bottom: columns jackpot, reel2Jackpot,
  // reel2Wild6, reel2Wild8.
  const std::string wilds = "JP68";
  // The multiples follow the order of wilds and are 2, 25, 10 and 5 times the pair's value. Exact
  // pairs must precede mixed ones: J C C has to pay 6 before "cherry and anything" offers 4, and J
  // 1 S has to pay 4 before the row of two different letters offers 2.
  const struct {
    const char* name;
    const char* a;
    std::string b;
    Rule rule;
    std::array<std::int64_t, 4> multiple;
  } pairs[] = {
      {"two red7", "7", "7", Rule::none, {30, 375, 150, 75}},
      {"two symbol7", "S", "S", Rule::none, {24, 300, 120, 60}},
      {"two 1bar", "1", "1", Rule::none, {4, 50, 20, 10}},
      {"two 2bar", "2", "2", Rule::none, {8, 100, 40, 20}},
      {"two 3bar", "3", "3", Rule::none, {12, 150, 60, 30}},
      {"two cherry", "C", "C", Rule::none, {6, 75, 30, 15}},
      {"red7 and symbol7", "7", "S", Rule::none, {16, 200, 80, 40}},
      {"1bar and symbol7", "1", "S", Rule::none, {4, 50, 20, 10}},
      {"two different of the bars and symbol7", "123S", "123S", Rule::otherTwoDiffer, {2, 25, 10, 5}},
      {"cherry and anything", "C", plain9, Rule::none, {4, 50, 20, 10}},
  };
  // Wilds vary fastest, so every wild of one pair is added before the next pair and the top to
  // bottom order of pairs holds for each wild.
  for (const auto& p : pairs)
    for (std::size_t w = 0; w < 4; ++w)
      nine.rows.push_back(
          {std::string(1, wilds[w]) + ", " + p.name, {std::string(1, wilds[w]), p.a, p.b}, p.rule, {p.multiple[w]}});

  // Three alike were matched at the top, so only mixtures such as 7 7 S reach this row and pay 8.
  nine.rows.push_back({"all from red7 and symbol7", {"7S", "7S", "7S"}, Rule::none, {8}});
  // Must stay ahead of the next row, which accepts the same letters: 1 1 S pays 2 here and would
  // pay 1 there.
  nine.rows.push_back({"all from 1bar and symbol7", {"1S", "1S", "1S"}, Rule::none, {2}});
  // Takes what is left of bars and symbol7, such as 1 2 S or 2 2 3. A red7 among bars fits no row
  // and pays 0.
  nine.rows.push_back({"all from the bars and symbol7", {"123S", "123S", "123S"}, Rule::none, {1}});
  // Has to come before "one cherry", whose other slots accept a cherry as well and would lower the
  // payout from 2 to 1.
  nine.rows.push_back({"two cherry", {"C", "C", plain9}, Rule::none, {2}});
  nine.rows.push_back({"one cherry", {"C", plain9, plain9}, Rule::none, {1}});
  checkFamily(nine);
}

// Moves one reel at a time over all its positions while the other two rest at stop 0, so a wrong
// class points to a single reel and stop.
TEST(Evaluator, ClassesFollowTheStripsAndHalfStepsHaveNone) {
  for (int machine = 1; machine <= 9; ++machine) {
    const int n = halfStepsOf(machine);
    for (int reel = 0; reel < 3; ++reel) {
      // The last position is a whole stop: 13 positions end at 6, 25 at 12. topStop takes the reel
      // counted from 1, hence reel + 1.
      EXPECT_EQ(vm::topStop(machine, reel + 1), (n - 1) * 0.5) << "machine " << machine;
      for (int h = 0; h < n; ++h) {
        double stops[3] = {0, 0, 0};
        stops[reel] = h * 0.5;
        const vm::Evaluation e = vm::evaluate(machine, stops[0], stops[1], stops[2]);
        EXPECT_EQ(e.classes[static_cast<std::size_t>(reel)], classOf(letterAt(machine, reel, h)))
            << "machine " << machine << " reel " << reel + 1 << " stop " << h * 0.5;
      }
    }
  }
}

// Machine 9 reports class numbers; a stop without a class (half step, wheel) reports itself.
TEST(Evaluator, MachineNineDebugTextShowsClassNumbers) {
  // In the third case reels 1 and 2 show classes 2 and 9, but the last 8 is the stop number of the
  // wheel, which has no class. In the fourth, stop 7 of reel 1 is an S, whose class number happens
  // to be 7 too.
  const struct {
    double s1, s2, s3;
    const char* text;
  } cases[] = {
      {0, 0, 0, "0<>10<>0"}, {6, 6, 6, "4<>6<>4"},      {8, 8, 8, "2<>9<>8"},
      {7, 1, 5, "7<>1<>5"},  {2.5, 0, 3, "2.5<>10<>3"}, {0.5, 7.5, 8, "0.5<>7.5<>8"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vm::classDebugText(vm::evaluate(9, c.s1, c.s2, c.s3)), c.text) << c.s1 << " " << c.s2 << " " << c.s3;
  // Reel 2 of machine 1 has a 1bar at stop 6 and the expected number is 6, whereas machine 9 gives
  // its 1bar at stop 8 the number 2.
  EXPECT_EQ(vm::evaluate(1, 2.5, 6, 0).classNumber, (std::array<double, 3>{2.5, 6, 0}));
}

// Beside a cherry only cherries and the machine's highlighted wilds blink; otherwise all three do,
// and a losing spin shows none.
TEST(Evaluator, AnimationsFollowTheHighlightedWilds) {
  using A = std::array<bool, 3>;
  // The expected multiple pins down which combination a case is about. Stops 3, 6, 4 show C, D, 2
  // on machines 5 and 8 alike, paying 4 and 2, so the different lights come from the machine and
  // not from the symbols.
  const struct {
    int machine;
    double s1, s2, s3;
    std::int64_t multiple;
    A animate;
  } cases[] = {
      {5, 3, 6, 4, 4, {true, false, false}},    // cherry, double, 2bar: double is no highlight here
      {8, 3, 6, 4, 2, {true, true, false}},     // the same on machine 8, where double is one
      {1, 0, 3, 2.5, 6, {true, true, false}},   // jackpot, cherry, half step
      {1, 3, 3.5, 1, 1, {true, false, false}},  // one cherry, no wild
      {6, 3, 3, 6, 300, {true, true, false}},   // reel3Wild beside two cherries stays dark
      {6, 0, 0, 3, 27, {true, true, true}},     // two jackpots beside a cherry
      {9, 3, 6, 5, 20, {true, true, false}},    // cherry, reel2Wild6, 3bar
      {1, 0, 0, 1, 270, {true, true, true}},    // no cherry: all three
      {1, 2, 4, 5, 1, {true, true, true}},      // three bars
      {1, 0, 1, 2, 0, {false, false, false}},   // jackpot, red7, 1bar pays nothing
      {1, 0, 0, 6, 0, {false, false, false}},   // two jackpots and the wheel
  };
  for (const auto& c : cases) {
    const vm::Evaluation e = vm::evaluate(c.machine, c.s1, c.s2, c.s3);
    EXPECT_EQ(e.multiple, c.multiple) << "machine " << c.machine << " " << c.s1 << " " << c.s2 << " " << c.s3;
    EXPECT_EQ(e.animate, c.animate) << "machine " << c.machine << " " << c.s1 << " " << c.s2 << " " << c.s3;
  }
}

TEST(Evaluator, RejectsStopsAndMachinesThatDoNotExist) {
  // Every ordered comparison with NaN is false, so a check that only asks whether a stop is too
  // low or too high would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Covers machines on both sides of 1 to 9, negative stops, stops half a step past the end (6.5
  // where the top is 6, 12.5 where it is 12), and 0.25, which is in range but not on a half step.
  const struct {
    int machine;
    double s1, s2, s3;
  } cases[] = {
      {0, 0, 0, 0},    {10, 0, 0, 0},   {1, -0.5, 0, 0}, {1, 0, 6.5, 0},
      {3, 0, 0, 12.5}, {9, 0.25, 0, 0}, {5, 0, nan, 0},  {6, 0, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_THROW(vm::evaluate(c.machine, c.s1, c.s2, c.s3), std::out_of_range)
        << "machine " << c.machine << " " << c.s1 << " " << c.s2 << " " << c.s3;
  // Reel 0 must be refused because reels count from 1 here; the second call does the same for the
  // machine number.
  EXPECT_THROW(vm::topStop(1, 0), std::out_of_range);
  EXPECT_THROW(vm::topStop(0, 1), std::out_of_range);
}

}  // namespace
