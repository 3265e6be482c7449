#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/bonus.h"
#include "machine/Evaluator.h"
#include "machine/PayTable.h"

namespace vm {
namespace {

using catalogue::SymbolClass;

// The pay table shown is the evaluator's, stop for stop: every combination of every machine, half
// steps and the wheel symbol included, pays exactly what the richest line it matches says, and a
// combination that matches no line pays nothing. A line left out, a wrong figure or a line that
// promises what no spin pays fails here.
TEST(PayTable, EveryCombinationPaysWhatItsRichestLineSays) {
  for (int machine = 1; machine <= 9; ++machine) {
    SCOPED_TRACE(machine);
    const std::vector<PayLine>& lines = payLines(machine);
    ASSERT_FALSE(lines.empty());
    int paying = 0;
    for (double a = 0; a <= topStop(machine, 1); a += 0.5)
      for (double b = 0; b <= topStop(machine, 2); b += 0.5)
        for (double c = 0; c <= topStop(machine, 3); c += 0.5) {
          const Evaluation e = evaluate(machine, a, b, c);
          std::int64_t richest = 0;
          for (const PayLine& line : lines)
            if (lineMatches(line, e.classes)) richest = std::max(richest, line.multiple);
          ASSERT_EQ(richest, e.multiple) << a << " " << b << " " << c;
          paying += e.multiple > 0;
        }
    EXPECT_GT(paying, 0);
  }
}

// Each line is shown by its example: whole stops (so each symbol can be drawn) that the reels can
// show, that match the line as laid out reel by reel, and that pay exactly the line's figure.
TEST(PayTable, EachLineIsDrawnFromStopsThatPayIt) {
  for (int machine = 1; machine <= 9; ++machine) {
    SCOPED_TRACE(machine);
    for (const PayLine& line : payLines(machine)) {
      const Evaluation e = evaluate(machine, line.example[0], line.example[1], line.example[2]);
      EXPECT_EQ(e.multiple, line.multiple);
      for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_NE(line.cells[r] & catalogue::classBit(e.classes[r]), 0) << "reel " << r + 1;
        if (line.cells[r] != kAnySymbol) {
          EXPECT_NE(e.classes[r], SymbolClass::none) << "reel " << r + 1;
        }
      }
    }
  }
}

// Lines come richest first, each once, and the richest is the machine's largest reel win.
TEST(PayTable, LinesComeRichestFirstWithoutRepeats) {
  const struct {
    int machine;
    std::int64_t top;
  } cases[] = {{1, 270}, {2, 120}, {6, 7500}, {7, 3750}, {8, 2160}, {9, 750}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    const std::vector<PayLine>& lines = payLines(c.machine);
    EXPECT_EQ(lines.front().multiple, c.top);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i - 1].multiple, lines[i].multiple);
    for (std::size_t i = 0; i < lines.size(); ++i)
      for (std::size_t j = i + 1; j < lines.size(); ++j) EXPECT_NE(lines[i].cells, lines[j].cells) << i << " " << j;
  }
}

// The wheel's prizes as the table shows them: each distinct multiple once, and the exact average.
TEST(PayTable, TheWheelShowsEachPrizeOnceAndItsExactAverage) {
  const WheelPays w = wheelPays();
  EXPECT_EQ(w.multiples, (std::vector<int>{5, 10, 15, 20, 25, 30, 40}));
  EXPECT_EQ(w.meanNum, 215);
  EXPECT_EQ(w.meanDen, 12);
  for (int prize : catalogue::spinWinArray)
    EXPECT_NE(std::find(w.multiples.begin(), w.multiples.end(), prize), w.multiples.end());
}

}  // namespace
}  // namespace vm
