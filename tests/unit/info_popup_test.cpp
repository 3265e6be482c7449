#include <gtest/gtest.h>

#include "machine/InfoPopup.h"
#include "machine/Odds.h"
#include "platform/headless/HeadlessServices.h"
#include "shell/Game.h"

namespace vm {
namespace {

struct InfoScreen {
  explicit InfoScreen(int machine, int w = 1080, int h = 1920) : stage(w, h), device(stage.motion()) {
    game = std::make_unique<Game>(stage, gameArt(), device.services());
    stage.root()->addChild(game->view());
    stage.motion().advance(4000);
    device.store.set("levelNumber", 30.0);
    game->main().openGame(machine);
    m = game->main().gameOnePage();
  }
  std::string paysText(const std::string& path) const {
    auto t = m->info().paysPopUp()->childAs<TextField>(path);
    return t ? t->text : "(none)";
  }
  // A tap where the player's finger lands, in canvas units, through the stage's hit test.
  bool tapCanvas(double x, double y) {
    Affine to = stage.canvasToDevice();
    double px, py;
    to.apply(x, y, px, py);
    return stage.tapAt(px, py);
  }
  Stage stage;
  headless::Device device;
  std::unique_ptr<Game> game;
  std::shared_ptr<MachineScreen> m;
};

// The figures the pay table shows are the machine's exact odds, rounded once to the hundredth (the
// values `velmora-math rtp` works out as fractions).
TEST(InfoPopup, ShowsEachMachinesExactOdds) {
  const struct {
    int machine;
    const char *withWheel, *reels, *hits, *wheel;
  } cases[] = {
      {1, "316.00 %", "240.43 %", "36.47 %", "4.22 %, 1 SPIN IN 23.7"},
      {2, "296.80 %", "221.23 %", "36.47 %", "4.22 %, 1 SPIN IN 23.7"},
      {3, "314.57 %", "239.00 %", "47.88 %", "4.22 %, 1 SPIN IN 23.7"},
      {4, "326.37 %", "250.80 %", "47.88 %", "4.22 %, 1 SPIN IN 23.7"},
      {5, "369.87 %", "306.02 %", "34.94 %", "3.56 %, 1 SPIN IN 28.1"},
      {6, "358.71 %", "344.15 %", "39.29 %", "0.81 %, 1 SPIN IN 123.0"},
      {7, "298.20 %", "283.63 %", "39.29 %", "0.81 %, 1 SPIN IN 123.0"},
      {8, "419.87 %", "356.02 %", "34.94 %", "3.56 %, 1 SPIN IN 28.1"},
      {9, "316.40 %", "259.39 %", "33.56 %", "3.18 %, 1 SPIN IN 31.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    InfoScreen s(c.machine);
    const MachineOdds odds = machineOdds(c.machine);
    EXPECT_EQ(percentText(odds.returnWithWheel.num, odds.returnWithWheel.den), c.withWheel);
    s.m->view()->childAs<Button>("infoBtn")->tap();
    ASSERT_TRUE(s.m->info().paysPopUp());
    EXPECT_EQ(s.paysText("returnText"), std::string("RETURN TO PLAYER ") + c.withWheel);
    EXPECT_EQ(s.paysText("reelReturnText"), std::string("FROM THE REELS ") + c.reels);
    EXPECT_EQ(s.paysText("hitText"), std::string("HIT RATE ") + c.hits);
    EXPECT_EQ(s.paysText("wheelChanceText"), std::string("WHEEL ") + c.wheel);
  }
}

// Percentages round once, from the exact fraction, halves up: no double rounding at the edge.
TEST(InfoPopup, PercentagesRoundTheExactFractionHalvesUp) {
  const struct {
    __int128 num, den;
    const char* percent;
  } cases[] = {{1, 3, "33.33 %"},
               {2, 3, "66.67 %"},
               {1, 20000, "0.01 %"},
               {1, 20001, "0.00 %"},
               {79, 25, "316.00 %"},
               {0, 7, "0.00 %"},
               {123456789, 1000000, "12345.68 %"}};
  for (const auto& c : cases) EXPECT_EQ(percentText(c.num, c.den), c.percent);
  EXPECT_EQ(oneInText(1, 3), "3.0");
  EXPECT_EQ(oneInText(2, 47), "23.5");
  EXPECT_EQ(oneInText(0, 1), "-");
}

// A tap on the panel keeps the pop-up; a tap outside it closes it, and on a tall display a tap on
// the control bar under the pop-up closes it rather than starting a spin.
TEST(InfoPopup, ATapOutsideThePanelClosesItAndReachesNothingBeneath) {
  const struct {
    int w, h;
    double outsideY;  // canvas units, below the panel
  } displays[] = {{1080, 1920, 1690}, {1080, 2220, 1800}, {1080, 2400, 1900}};
  for (const auto& d : displays) {
    SCOPED_TRACE(d.h);
    InfoScreen s(1, d.w, d.h);
    const double balance = s.device.store.number("balance").value_or(0);
    s.m->view()->childAs<Button>("infoBtn")->tap();
    s.tapCanvas(480, 900);  // on a pay line: the panel takes it and does nothing
    EXPECT_TRUE(s.m->info().isOpen());
    EXPECT_TRUE(s.tapCanvas(700, d.outsideY));
    EXPECT_FALSE(s.m->info().isOpen());
    EXPECT_EQ(s.device.store.number("balance").value_or(0), balance);
    EXPECT_EQ(s.m->countsEnded(), 0);
    EXPECT_TRUE(s.m->view()->childAs<Button>("buttonCont/spinBtn")->mouseEnabled);
  }
}

}  // namespace
}  // namespace vm
