#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Guard.h"
#include "platform/motion/Motion.h"
#include "platform/stage/Stage.h"

namespace vm {
namespace {

TEST(Ease, CurvesAtKnownPoints) {
  struct Row {
    const char* name;
    Ease ease;
    double t, want;
  };
  const Row rows[] = {
      {"linear", ease::linear, 0.3, 0.3},
      {"quadOut", ease::quadOut, 0.5, 0.75},
      {"quintOut", ease::quintOut, 0.5, 1 - 1.0 / 32},
      {"backOut", ease::backOut, 0.5, 1 + 2.70158 * -0.125 + 1.70158 * 0.25},
      {"backOutWheel", ease::backOutWheel, 0.5, 1 + 1.3 * -0.125 + 0.3 * 0.25},
      {"bounceOut", ease::bounceOut, 0.2, 7.5625 * 0.04},
      {"bounceOut", ease::bounceOut, 0.5, 7.5625 * (0.5 - 1.5 / 2.75) * (0.5 - 1.5 / 2.75) + 0.75},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.ease(r.t), r.want, 1e-12) << r.name << " at " << r.t;
  for (Ease e : {ease::linear, ease::quadOut, ease::quintOut, ease::backOut, ease::backOutWheel, ease::bounceOut}) {
    EXPECT_NEAR(e(0), 0, 1e-12);
    EXPECT_NEAR(e(1), 1, 1e-12);
  }
  // the back eases overshoot before they settle
  EXPECT_GT(ease::backOut(0.8), 1);
  EXPECT_GT(ease::backOutWheel(0.8), 1);
}

TEST(Motion, OneInstantRunsTimersThenTweensThenFrames) {
  Motion m;
  std::vector<std::string> order;
  auto obj = std::make_shared<DisplayObject>();
  TweenOptions o;
  o.onComplete = [&] { order.push_back("tween"); };
  m.tween(obj, 100, {{Prop::X, 10}}, o);
  m.after(100, [&] { order.push_back("timer b"); });
  // an earlier-made timer with the same due time fires first
  m.after(50, [&] { m.after(50, [&] { order.push_back("timer c"); }); });
  int frames = 0;
  m.addFrameHandler([&] {
    ++frames;
    if (m.now() == 100000) order.push_back("frame");
  });
  m.advance(100);
  EXPECT_EQ(order, (std::vector<std::string>{"timer b", "timer c", "tween", "frame"}));
  EXPECT_EQ(obj->x, 10);
  // frames run at 60 Hz: 6 by 100 ms (at 16.7, 33.3, 50, 66.7, 83.3 and 100 ms)
  EXPECT_EQ(frames, 6);
}

// A handler that throws is reported and play goes on: the next timer, tween and tap still run.
TEST(Motion, AThrowingHandlerIsReportedAndTheClockGoesOn) {
  std::vector<std::string> reports;
  setFaultReporter([&](const std::string& where, const std::string& what) { reports.push_back(where + ": " + what); });
  Stage stage(1080, 1920);
  Motion& m = stage.motion();
  int ran = 0;
  m.after(10, [] { throw std::runtime_error("bad stop"); });
  m.after(20, [&] { ++ran; });
  auto obj = std::make_shared<DisplayObject>();
  TweenOptions o;
  o.onComplete = [] { throw std::logic_error("bad tween"); };
  m.tween(obj, 15, {{Prop::X, 5}}, o);
  auto button = std::make_shared<Button>();
  button->bounds = Rect{0, 0, 960, 1708};
  button->onTap = [] { throw std::runtime_error("bad tap"); };
  stage.root()->addChild(button);
  m.advance(30);
  stage.tapAt(10, 10);
  setFaultReporter(nullptr);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(obj->x, 5);
  EXPECT_EQ(reports, (std::vector<std::string>{"timer: bad stop", "tween completion: bad tween", "tap: bad tap"}));
}

TEST(Motion, TimersAreExactAndCancellable) {
  Motion m;
  int fired = 0;
  auto h = m.after(500, [&] { ++fired; });
  m.advance(499);
  EXPECT_EQ(fired, 0);
  m.advance(1);
  EXPECT_EQ(fired, 1);
  int ticks = 0;
  auto rep = m.every(100, [&] { ++ticks; });
  m.advance(350);
  EXPECT_EQ(ticks, 3);
  rep.cancel();
  m.advance(1000);
  EXPECT_EQ(ticks, 3);
  bool zero = false;
  m.after(0, [&] { zero = true; });
  m.advance(0);
  EXPECT_TRUE(zero);
}

TEST(Motion, RelativeRepeatsYoyoAndDelay) {
  Motion m;
  auto obj = std::make_shared<DisplayObject>();
  obj->y = 100;
  m.tween(obj, 200, {{Prop::Y, 50, true}}, {});
  m.advance(200);
  EXPECT_EQ(obj->y, 150);

  // 0.3 s fades, 11 in all: ends transparent at 3.3 s
  obj->alpha = 1;
  TweenOptions flash;
  flash.repeat = 10;
  flash.yoyo = true;
  bool done = false;
  flash.onComplete = [&] { done = true; };
  m.tween(obj, 300, {{Prop::Alpha, 0}}, flash);
  m.advance(600);
  EXPECT_DOUBLE_EQ(obj->alpha, 1);
  m.advance(2699);
  EXPECT_FALSE(done);
  m.advance(1);
  EXPECT_TRUE(done);
  EXPECT_DOUBLE_EQ(obj->alpha, 0);

  TweenOptions later;
  later.delayMs = 500;
  later.ease = ease::linear;
  obj->x = 0;
  m.tween(obj, 100, {{Prop::X, 100}}, later);
  m.advance(550);
  EXPECT_DOUBLE_EQ(obj->x, 50);
}

TEST(Motion, NewTweenOfAPropertyReplacesTheRunningOne) {
  Motion m;
  auto obj = std::make_shared<DisplayObject>();
  TweenOptions lin;
  lin.ease = ease::linear;
  bool firstDone = false;
  lin.onComplete = [&] { firstDone = true; };
  m.tween(obj, 1000, {{Prop::X, 1000}, {Prop::Y, 1000}}, lin);
  m.advance(500);
  TweenOptions lin2;
  lin2.ease = ease::linear;
  m.tween(obj, 100, {{Prop::X, 100, true}}, lin2);  // from where x stands now (500)
  m.advance(100);
  EXPECT_DOUBLE_EQ(obj->x, 600);
  EXPECT_DOUBLE_EQ(obj->y, 600);  // y goes on with the first tween
  m.advance(400);
  EXPECT_DOUBLE_EQ(obj->x, 600);
  EXPECT_DOUBLE_EQ(obj->y, 1000);
  EXPECT_TRUE(firstDone);
}

TEST(Motion, StoppingTweensLeavesTheObjectWhereItIsNow) {
  Motion m;
  auto obj = std::make_shared<DisplayObject>();
  TweenOptions lin;
  lin.ease = ease::linear;
  bool done = false;
  lin.onComplete = [&] { done = true; };
  m.tween(obj, 1000, {{Prop::Y, 1000}}, lin);
  m.after(250, [&] { m.killTweensOf(obj.get()); });
  m.advance(1000);
  EXPECT_DOUBLE_EQ(obj->y, 250);
  EXPECT_FALSE(done);
}

TEST(Motion, EndlessTweenOfAnObjectNobodyHoldsIsDropped) {
  Motion m;
  auto obj = std::make_shared<DisplayObject>();
  TweenOptions pulse;
  pulse.repeat = -1;
  pulse.yoyo = true;
  m.tween(obj, 1000, {{Prop::ScaleX, 1.1}}, pulse);
  m.advance(5000);
  EXPECT_EQ(m.tweenCount(), 1u);
  obj.reset();
  m.advance(5000);
  EXPECT_EQ(m.tweenCount(), 0u);
}

TEST(Stage, ShowAllTopAlignedAndTapsOnTheTopmostButton) {
  struct Row {
    int w, h;
    double scale, offsetX;
  };
  // 1080 x 1920 is a little wider than the canvas: it fits by height and centres.
  for (Row r : {Row{1080, 1920, 1920.0 / 1708, (1080 - 960 * (1920.0 / 1708)) / 2}, Row{1080, 2220, 1080.0 / 960, 0},
                Row{2160, 1080, 1080.0 / 1708, (2160 - 960 * (1080.0 / 1708)) / 2}}) {
    Stage s(r.w, r.h);
    EXPECT_DOUBLE_EQ(s.canvasScale(), r.scale) << r.w << "x" << r.h;
    EXPECT_DOUBLE_EQ(s.canvasOffsetX(), r.offsetX) << r.w << "x" << r.h;
  }
  Stage s(1080, 2220);
  auto under = std::make_shared<Button>();
  under->bounds = {0, 0, 100, 100};
  auto over = std::make_shared<Button>();
  over->bounds = {50, 50, 100, 100};
  int tapsUnder = 0, tapsOver = 0;
  under->onTap = [&] { ++tapsUnder; };
  over->onTap = [&] { ++tapsOver; };
  s.root()->addChild(under);
  s.root()->addChild(over);
  const double k = 1080.0 / 960;
  s.tapAt(75 * k, 75 * k);
  EXPECT_EQ(tapsOver, 1);
  over->mouseEnabled = false;  // a disabled button lets nothing through and takes nothing
  s.tapAt(75 * k, 75 * k);
  EXPECT_EQ(tapsUnder, 1);
  EXPECT_EQ(tapsOver, 1);
  under->visible = false;
  EXPECT_FALSE(s.tapAt(10 * k, 10 * k));
}

// A front end that watches what comes onto the stage is told of each part once it is there, with
// what it holds: a screen built off the stage joins as one, a part added to a screen already up
// joins on its own, and a part added by a screen's own added-to-stage handler is told too.
TEST(Stage, TellsOfEachPartThatJoinsIt) {
  Stage s;
  std::vector<std::string> told;
  s.onJoin([&](DisplayObject& o) {
    std::string held;
    for (const auto& c : o.children()) held += " " + c->name;
    told.push_back(o.name + held);
  });
  auto part = [](const char* name) {
    auto p = std::make_shared<DisplayObject>();
    p->name = name;
    return p;
  };
  auto screen = part("screen"), reel = part("reel"), banner = part("banner"), coin = part("coin");
  screen->addChild(reel);
  EXPECT_TRUE(told.empty());  // off the stage
  screen->onAddedToStage = [&] { screen->addChild(coin); };
  s.root()->addChild(screen);
  screen->addChild(banner);
  banner->removeFromParent();
  screen->addChild(banner);
  EXPECT_EQ(told, (std::vector<std::string>{"coin", "screen reel coin", "banner", "banner"}));
}

}  // namespace
}  // namespace vm
