#include <gtest/gtest.h>

#include "support/BigWinSession.h"

namespace vm {
namespace {

// One machine session sampled every 10 ms: a fast spin into a mega win that completes a level, the
// level-up message closed, its reward counted, then a plain win. What is counted and when, and how
// the level bar, the reels and the coins moved.
struct Session {
  std::vector<std::string> ticks;  // what the player is told and may do, at each sample
  std::map<std::string, std::vector<std::string>> logs;
  int barTurns = 0;          // the level bar's tint changed direction while it celebrated
  bool reelsRaced = false;   // a running reel's strip moved
  bool coinsTurned = false;  // a coin of the big win rotated or fell
  double dimmestReel = 1;    // a running reel's opacity

  explicit Session(bool calm) {
    testing::BigWinSession session(1080, 1920, calm);
    Stage& stage = session.stage;
    auto at = [&](const std::string& path) { return session.at(path); };
    auto text = [&](const std::string& path) {
      auto t = std::dynamic_pointer_cast<TextField>(at(path));
      return t ? t->text : std::string("-");
    };
    EXPECT_TRUE(session.spinIntoMegaWin());
    double lastTint = 0;
    int direction = 0;
    const double reelY = at("gameOne/reel1")->y;
    std::optional<double> coinY;  // where a coin of the big win first showed
    for (int k = 0; k < 1600; ++k, stage.motion().advance(10)) {
      if (k == 1000) {
        EXPECT_TRUE(session.tap("levelUpMsg/okBtn"));
      }
      if (k == 1300) {
        EXPECT_TRUE(session.spin({0.5, 0.5, 0.5, 0.5, 0.5}));
      }
      auto spin = at("gameOne/buttonCont/spinBtn");
      ticks.push_back(std::to_string(k) + ": balance " + std::to_string(*session.device.store.credits("balance")) +
                      ", shown " + text("gameOne/creditText") + ", win " + text("gameOne/winText") + ", big " +
                      text("bigWinMc/bigWinAmount") + ", level " + text("gameOne/levelNumberDisplay") + ", message " +
                      (at("levelUpMsg") ? "up" : "none") + ", spin " + (spin && spin->mouseEnabled ? "on" : "off"));
      const double tint = at("gameOne/levelBar")->tintAmount;
      const int d = tint > lastTint + 1e-9 ? 1 : tint < lastTint - 1e-9 ? -1 : 0;
      if (k < 1000 && d != 0 && direction != 0 && d != direction) ++barTurns;  // until the message closes
      if (d != 0) direction = d;
      lastTint = tint;
      const DisplayPtr reel = at("gameOne/reel1");
      if (k < 40 && reel->y != reelY) reelsRaced = true;  // reel 1 runs for the first 0.5 s
      if (k > 5 && k < 45) dimmestReel = std::min(dimmestReel, reel->alpha);
      if (auto coin = at("bigWinMc/coin5")) {
        if (!coinY) coinY = coin->y;
        if (coin->rotation != 0 || coin->y != *coinY) coinsTurned = true;
      }
    }
    EXPECT_EQ(session.device.store.number("levelNumber"), 2.0);
    logs = session.device.logs.entries;
  }
};

TEST(CalmMotion, CountsPaysAndHoldsTheButtonsAtTheSameTicksAsFullMotion) {
  const Session full(false), calm(true);
  ASSERT_EQ(full.ticks.size(), calm.ticks.size());
  for (std::size_t i = 0; i < full.ticks.size(); ++i) ASSERT_EQ(calm.ticks[i], full.ticks[i]);
  EXPECT_EQ(calm.logs, full.logs) << "the same sounds, posts and store writes";
  EXPECT_NE(full.ticks.front(), full.ticks.back()) << "the session counted something";
}

TEST(CalmMotion, TheReelsStandDimmedTheCoinsRestAndTheLevelBarGlowsOnce) {
  const Session full(false), calm(true);
  EXPECT_TRUE(full.reelsRaced);
  EXPECT_FALSE(calm.reelsRaced);
  EXPECT_EQ(full.dimmestReel, 1);
  EXPECT_LT(calm.dimmestReel, 0.5);
  EXPECT_TRUE(full.coinsTurned);
  EXPECT_FALSE(calm.coinsTurned);
  // Full: white, off, then eight legs to cyan and back. Calm: up once, down once.
  EXPECT_GE(full.barTurns, 8);
  EXPECT_EQ(calm.barTurns, 1);
}

}  // namespace
}  // namespace vm
