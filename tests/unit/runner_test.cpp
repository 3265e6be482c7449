/*
 * Plays whole scenario texts against the real game on the headless runner and compares the outcome
 * and the report text with what is expected. Every text goes through run(), which builds its own
 * runner, so one case never works on a runner another has used. The cases keep two results apart:
 * Failed means an expectation did not hold, while Broken means a line could not be carried out at
 * all. Reports start with the file name and the line counted from 1. The last test leaves the
 * runner aside and checks number grouping alone.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "machine/Format.h"
#include "platform/headless/Scenario.h"
#include "shell/Game.h"

namespace vm {
namespace {

using headless::Outcome;

struct Played {
  Outcome outcome;
  std::string out;
};
// The name case.scn is only a label for the reports; the text comes from memory, and the tests
// match on that prefix.
Played run(const std::string& text) {
  headless::ScenarioRunner runner(gameArt(), makeGame);
  std::ostringstream out;
  Outcome o = runner.runText(text, "case.scn", out);
  return {o, out.str()};
}

TEST(ScenarioRunner, ReportsFailuresWithFileLineAndBothValues) {
  Played r = run("start\nexpect store.balance 4000\nexpect store.balance 5000\n");
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(r.out, "case.scn:2: expected 4000, got 5000\n");
  EXPECT_EQ(run("start\nwait 4000\nexpect @main.whatsOpen lobby\n").outcome, Outcome::Passed);
}

TEST(ScenarioRunner, BrokenFilesStopAtTheirLine) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"start\nfly away\n", "case.scn:2:"},
      {"start\ntap nowhere/spinBtn\n", "case.scn:2:"},
      {"start\nexpect @main.noSuchField 1\n", "case.scn:2:"},
      {"start\ndisplay 1080x2220\n", "case.scn:2:"},
      {"random 1.5\n", "case.scn:1:"},
      {"store balance\n", "case.scn:1:"},
      {"expect @main.whatsOpen lobby\n", "case.scn:1:"},
      {"start\nopen gameTen\n", "case.scn:2:"},
  };
  for (const Case& c : cases) {
    Played r = run(c.text);
    EXPECT_EQ(r.outcome, Outcome::Broken) << c.text;
    // rfind with position 0 matches only at the very start, so the complaint about the broken line
    // must be the first thing printed.
    EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
  }
}

// Numbers a command cannot take are refused with what it takes, never converted out of range.
TEST(ScenarioRunner, NumbersOutOfRangeBreakTheFile) {
  struct Case {
    const char* line;
    const char* says;
  };
  // Several rows sit just past a limit: a week is 7 * 24 * 3600 * 1000 = 604800000 ms, so
  // 604800001 is refused, and 18446744073709551616 is 2^64, one more than the largest seed.
  const Case cases[] = {
      {"wait inf", "wait takes a finite number: inf"},
      {"wait nan", "wait takes a finite number: nan"},
      {"wait 1e300", "wait takes at most a virtual week"},
      {"wait 9.3e15", "wait takes at most a virtual week"},
      {"wait 1e12", "wait takes at most a virtual week"},
      {"wait 604800001", "wait takes at most a virtual week"},
      {"wait -1", "wait takes a time from now"},
      {"sound length winCountSnd nan", "sound length takes a finite number"},
      {"seed -1", "seed takes a whole number from 0 to 18446744073709551615: -1"},
      {"seed 1e20", "seed takes a whole number"},
      {"seed 18446744073709551616", "seed takes a whole number"},
      {"seed 2.5", "seed takes a whole number"},
      {"notify nan", "notify takes a finite number: nan"},
      {"notify 1e10", "notify takes a whole number identifier"},
      {"notify 1.5", "notify takes a whole number identifier"},
      {"random nan", "random takes a finite number: nan"},
      {"random 0.5 1", "random values lie in [0, 1): 1"},
  };
  for (const Case& c : cases) {
    Played r = run(std::string("start\n") + c.line + "\n");
    EXPECT_EQ(r.outcome, Outcome::Broken) << c.line;
    EXPECT_NE(r.out.find(std::string("case.scn:2: ") + c.says), std::string::npos) << c.line << ": " << r.out;
  }
  // the longest wait, the largest seed and a clock to the millisecond are taken
  EXPECT_EQ(run("start\nseed 18446744073709551615\nwait 604800000\nnotify 1234\nclock 2026-12-23T10:15:42.250\n"
                "expect @main.whatsOpen lobby\n")
                .outcome,
            Outcome::Passed);
}

// The app that asked a dialog ends with it: its answer cannot reach the next run's Main.
TEST(ScenarioRunner, ADialogOfAnEndedRunIsClosed) {
  Played r =
      run("start\nwait 4000\nkey back\nexpect log dialogs yesno EXIT?\nrestart\nexpect log dialogs close EXIT?\n"
          "dialog YES\nexpect nolog lifecycle exit\n");
  EXPECT_EQ(r.outcome, Outcome::Failed);
  EXPECT_EQ(r.out, "case.scn:7: expected an open dialog with YES, got no dialog\n");
}

TEST(ScenarioRunner, TolerancesAndQuotes) {
  EXPECT_EQ(run("start\nexpect @main.aspect 1.78 ~0.01\n").outcome, Outcome::Passed);
  EXPECT_EQ(run("start\nexpect @main.aspect 1.7 ~0.01\n").outcome, Outcome::Failed);
  // Quotes are how a script writes an empty value; right after start no screen is open yet, unlike
  // after the wait in the first test.
  EXPECT_EQ(run("start\nexpect @main.whatsOpen \"\"\n").outcome, Outcome::Passed);
}

TEST(FormatNumber, GroupsDigitsEnUs) {
  struct Row {
    std::int64_t n;
    const char* text;
  };
  // The rows cross the points where a comma appears, 999 to 1,000, and check that the sign takes
  // no part in the grouping. INT64_MIN is there because its positive counterpart does not fit in
  // 64 bits, so simply negating it would overflow.
  const Row rows[] = {{0, "0"},
                      {3, "3"},
                      {999, "999"},
                      {1000, "1,000"},
                      {5000, "5,000"},
                      {1234567, "1,234,567"},
                      {-1, "-1"},
                      {-1234, "-1,234"},
                      {15000000000, "15,000,000,000"},
                      {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const Row& r : rows) EXPECT_EQ(formatNumber(r.n), r.text);
}

}  // namespace
}  // namespace vm
