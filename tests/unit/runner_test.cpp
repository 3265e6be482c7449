#include <gtest/gtest.h>

#include <sstream>

#include "machine/Format.h"
#include "platform/headless/Scenario.h"
#include "shell/ScenarioApp.h"

namespace vm {
namespace {

using headless::Outcome;

struct Played {
  Outcome outcome;
  std::string out;
};
Played run(const std::string& text) {
  headless::ScenarioRunner runner(gameFactory());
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
    EXPECT_EQ(r.out.rfind(c.line, 0), 0u) << r.out;
  }
}

TEST(ScenarioRunner, TolerancesAndQuotes) {
  EXPECT_EQ(run("start\nexpect @main.aspect 1.78 ~0.01\n").outcome, Outcome::Passed);
  EXPECT_EQ(run("start\nexpect @main.aspect 1.7 ~0.01\n").outcome, Outcome::Failed);
  EXPECT_EQ(run("start\nexpect @main.whatsOpen \"\"\n").outcome, Outcome::Passed);
}

TEST(FormatNumber, GroupsDigitsEnUs) {
  struct Row {
    std::int64_t n;
    const char* text;
  };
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
