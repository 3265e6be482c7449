#include <gtest/gtest.h>

#include "platform/access/Focus.h"
#include "platform/access/Tree.h"
#include "shell/Game.h"

namespace vm {
namespace {

using access::Control;

// A button of the art's kind at a place on the canvas (x from the canvas's left edge).
std::shared_ptr<Button> button(const std::string& name, double x, double y, double w, double h, int* taps = nullptr) {
  auto b = std::make_shared<Button>();
  b->name = name;
  b->x = x;
  b->y = y;
  b->bounds = Rect{0, 0, w, h};
  b->onTap = [taps] {
    if (taps) ++*taps;
  };
  return b;
}

std::shared_ptr<Clip> cover(const std::string& name) {
  auto c = std::make_shared<Clip>();
  c->name = name;
  c->bounds = Rect{0, 0, kCanvasWidth, kCanvasHeight};
  c->frames = {Frame{"", "common/dim"}};
  return c;
}

std::vector<std::string> names(const std::vector<Control>& cs) {
  std::vector<std::string> out;
  for (const Control& c : cs) out.push_back(c.name);
  return out;
}

// Every button any clip of the artwork draws has a name and a role in the table (or is a backdrop),
// so no control reaches a screen reader as its instance name.
TEST(AccessTree, EveryButtonOfTheArtworkIsNamed) {
  const ArtLibrary& art = gameArt();
  for (const auto& clip : art.clipNames()) {
    Stage stage(1080, 1920);
    stage.root()->addChild(art.make(clip));
    EXPECT_EQ(access::unnamedButtons(stage), std::vector<std::string>{}) << clip;
  }
}

TEST(AccessTree, ReadsRowsFromTheTopEachFromTheLeftAndSaysWhatEachIs) {
  Stage stage(960, 1708);
  auto screen = std::make_shared<DisplayObject>();
  screen->name = "screen";
  stage.root()->addChild(screen);
  auto spin = button("spinBtn", 600, 1500, 220, 210);
  auto betOne = button("betOneBtn", 100, 1520, 190, 170);  // a little lower, the same row
  auto sound = button("soundOnOff", 800, 100, 90, 90);
  sound->frames = {Frame{"on", "a"}, Frame{"off", "b"}};
  sound->currentFrame = 2;
  auto info = button("infoBtn", 50, 110, 90, 90);
  auto locked = button("game3", 300, 600, 290, 390);
  locked->onTap = nullptr;
  locked->accessName = "Machine 1, locked, opens at level 24";
  auto hidden = button("betMaxBtn", 300, 1520, 190, 170);
  hidden->visible = false;
  for (const auto& b : {spin, betOne, sound, info, locked, hidden}) screen->addChild(b);
  spin->mouseEnabled = false;

  const auto cs = access::controls(stage);
  EXPECT_EQ(names(cs),
            (std::vector<std::string>{"Pays", "Sound", "Machine 1, locked, opens at level 24", "Bet one", "Spin"}));
  EXPECT_EQ(cs[1].role, access::Role::Switch);
  EXPECT_EQ(cs[1].on, false);
  EXPECT_FALSE(cs[2].enabled);  // no tap does anything
  EXPECT_FALSE(cs[4].enabled);  // disabled while the reels turn
  EXPECT_TRUE(cs[4].primary);
  EXPECT_EQ(cs[4].id, "screen/spinBtn");
  EXPECT_DOUBLE_EQ(cs[3].drawn.x, 100);
  EXPECT_DOUBLE_EQ(cs[3].drawn.w, 190);
}

TEST(AccessTree, APopUpHidesTheControlsItCoversAndItsBackdropIsNoControl) {
  Stage stage(960, 1708);
  stage.root()->addChild(button("spinBtn", 600, 1500, 220, 210));
  auto popUp = std::make_shared<DisplayObject>();
  popUp->addChild(button("outside", 0, 0, kCanvasWidth, kCanvasHeight));  // a backdrop button
  popUp->addChild(button("closeBtn", 800, 100, 100, 100));
  stage.root()->addChild(popUp);
  EXPECT_EQ(names(access::controls(stage)), std::vector<std::string>{"Close"});

  popUp->children()[0]->visible = false;
  auto dim = cover("dim");  // a picture over the whole canvas covers as well
  popUp->addChildAt(dim, 0);
  EXPECT_EQ(names(access::controls(stage)), std::vector<std::string>{"Close"});
  dim->alpha = 0;
  EXPECT_EQ(names(access::controls(stage)), (std::vector<std::string>{"Close", "Spin"}));
}

// On a phone 360 CSS pixels wide (360 x 640 at 3 device pixels each) every control of every clip
// of the artwork takes taps over at least 44 x 44 CSS pixels, however small its art.
TEST(AccessTree, EveryControlTakesTapsOverAtLeast44CssPixelsOnA360WidePhone) {
  const ArtLibrary& art = gameArt();
  for (const auto& clip : art.clipNames()) {
    Stage stage(1080, 1920);
    stage.root()->addChild(art.make(clip));
    for (const Control& c : access::controls(stage)) {
      EXPECT_GE(c.tap.w / 3, 44) << clip << ": " << c.name;
      EXPECT_GE(c.tap.h / 3, 44) << clip << ": " << c.name;
    }
  }
}

struct FocusStage {
  Stage stage{960, 1708};
  int spins = 0, bets = 0, closes = 0;
  std::shared_ptr<Button> spin = button("spinBtn", 600, 1500, 220, 210, &spins);
  std::shared_ptr<Button> bet = button("betOneBtn", 100, 1500, 190, 170, &bets);
  std::shared_ptr<Button> info = button("infoBtn", 50, 100, 90, 90);
  DisplayPtr popUp = std::make_shared<DisplayObject>();
  access::Focus focus{stage};
  FocusStage() {
    for (const auto& b : {spin, bet, info}) stage.root()->addChild(b);
    popUp->addChild(cover("dim"));
    popUp->addChild(button("closeBtn", 800, 100, 100, 100, &closes));
    popUp->addChild(button("nextBtn", 800, 900, 100, 100));
  }
  std::string at() const { return focus.focused() ? focus.focused()->name : "none"; }
};

TEST(Focus, TabAndShiftTabGoRoundTheControlsInReadingOrder) {
  FocusStage s;
  const std::pair<Key, const char*> steps[] = {
      {Key::Tab, "Pays"}, {Key::Tab, "Bet one"},   {Key::Tab, "Spin"},
      {Key::Tab, "Pays"}, {Key::ShiftTab, "Spin"}, {Key::ShiftTab, "Bet one"},
  };
  for (const auto& [key, expected] : steps) {
    EXPECT_TRUE(s.focus.key(key));
    EXPECT_EQ(s.at(), expected);
  }
  EXPECT_FALSE(s.focus.key(Key::Back));  // the phone's keys are the screens'
}

TEST(Focus, EnterAndSpaceTapTheFocusedControlAndSpaceAloneSpins) {
  FocusStage s;
  s.focus.key(Key::Space);  // nothing focused: the primary control
  EXPECT_EQ(s.spins, 1);
  s.focus.key(Key::Enter);  // Enter alone does nothing
  EXPECT_EQ(s.spins, 1);
  s.focus.key(Key::Tab);
  s.focus.key(Key::Tab);
  s.focus.key(Key::Enter);
  s.focus.key(Key::Space);
  EXPECT_EQ(s.bets, 2);
  EXPECT_EQ(s.spins, 1);
  s.bet->mouseEnabled = false;  // a disabled control takes no key either
  s.focus.key(Key::Enter);
  EXPECT_EQ(s.bets, 2);
}

TEST(Focus, NeverLandsUnderAPopUpAndComesBackWhenItCloses) {
  FocusStage s;
  s.focus.key(Key::Tab);
  s.focus.key(Key::Tab);
  ASSERT_EQ(s.at(), "Bet one");
  s.stage.root()->addChild(s.popUp);
  s.focus.refresh();
  EXPECT_EQ(s.at(), "Close");  // into the pop-up
  for (int i = 0; i < 5; ++i) {
    s.focus.key(Key::Tab);
    EXPECT_TRUE(s.at() == "Close" || s.at() == "Next page") << s.at();
  }
  s.popUp->removeFromParent();
  s.focus.refresh();
  EXPECT_EQ(s.at(), "Bet one");
}

TEST(Focus, TheRingGoesRoundTheFocusedArtAboveEverythingAndGoesWithTheFocus) {
  FocusStage s;
  s.focus.key(Key::Tab);
  const DisplayPtr ring = s.stage.root()->children().back();
  ASSERT_EQ(ring->name, "focusRing");
  EXPECT_TRUE(ring->visible);
  // Its outer edge lies outside the art all round, its inner edge clear of it.
  double left = 1e9, right = -1e9, innerLeft = -1e9;
  for (const auto& bar : ring->children()) {
    const Rect& r = std::static_pointer_cast<MaskedWindow>(bar)->rect;
    left = std::min(left, r.x);
    right = std::max(right, r.x + r.w);
    if (r.h > 90 && r.x < 50) innerLeft = std::max(innerLeft, r.x + r.w);
  }
  EXPECT_LT(left, 50);
  EXPECT_GT(right, 140);
  EXPECT_LE(innerLeft, 50);
  s.stage.root()->addChild(s.popUp);  // the pop-up comes after the ring: the ring goes on top again
  s.focus.refresh();
  EXPECT_EQ(s.stage.root()->children().back(), ring);
  s.popUp->removeFromParent();
  for (const auto& b : {s.spin, s.bet, s.info}) b->visible = false;
  s.focus.refresh();
  EXPECT_FALSE(ring->visible);
}

// Taps on a stage the size of the canvas (a unit is a device pixel): the least tap area is 120.
struct TapStage {
  Stage stage{960, 1708};
  std::string tapped;
  std::shared_ptr<Button> add(const DisplayPtr& parent, const std::string& name, double x, double y, double w,
                              double h) {
    auto b = button(name, x, y, w, h);
    b->onTap = [this, name] { tapped = name; };
    parent->addChild(b);
    return b;
  }
  std::string tap(double x, double y) {
    tapped = "none";
    stage.tapAt(x, y);
    return tapped;
  }
};

TEST(TapArea, SmallArtTakesTapsAroundItWithoutMovingAndTheNearerArtWins) {
  TapStage s;
  auto info = s.add(s.stage.root(), "infoBtn", 100, 100, 90, 90);      // grown to 85..205 across
  auto sound = s.add(s.stage.root(), "soundOnOff", 200, 100, 90, 90);  // grown to 185..305
  auto big = s.add(s.stage.root(), "spinBtn", 500, 100, 220, 210);     // already large enough
  EXPECT_DOUBLE_EQ(info->x, 100);                                      // nothing drawn moves
  EXPECT_DOUBLE_EQ(info->bounds.w, 90);
  const Rect area = s.stage.tapArea(*info);
  EXPECT_DOUBLE_EQ(area.w, 120);
  EXPECT_DOUBLE_EQ(area.x, 85);
  EXPECT_DOUBLE_EQ(s.stage.tapArea(*big).w, 220);
  const struct {
    double x, y;
    const char* expected;
  } cases[] = {
      {145, 145, "infoBtn"},     // on the art
      {88, 145, "infoBtn"},      // in the grown area only
      {145, 87, "infoBtn"},      // above it
      {193, 145, "infoBtn"},     // both grown areas: 3 from info's art, 7 from sound's
      {198, 145, "soundOnOff"},  // 2 from sound's art
      {195, 145, "soundOnOff"},  // equally near both: the one drawn above
      {80, 145, "none"},         // outside every area
      {495, 150, "none"},        // large art does not grow
  };
  for (const auto& c : cases) EXPECT_EQ(s.tap(c.x, c.y), c.expected) << c.x << "," << c.y;
  // Art beats a neighbour's grown area: sound's art now reaches into info's grown area.
  sound->x = 192;
  EXPECT_EQ(s.tap(193, 145), "soundOnOff");
  EXPECT_EQ(s.tap(189, 145), "infoBtn");
}

TEST(TapArea, APopUpsCloseButtonTakesTapsOnItsPanelButNothingBeneathThePopUpDoes) {
  TapStage s;
  s.add(s.stage.root(), "spinBtn", 100, 100, 100, 100);
  auto popUp = std::make_shared<DisplayObject>();
  s.stage.root()->addChild(popUp);
  s.add(popUp, "panel", 300, 300, 600, 800);  // a button that keeps taps from the screen beneath
  s.add(popUp, "closeBtn", 800, 320, 80, 80);
  EXPECT_EQ(s.tap(790, 330), "closeBtn");  // on the panel, in the close button's grown area
  EXPECT_EQ(s.tap(700, 600), "panel");
  EXPECT_EQ(s.tap(150, 150), "spinBtn");  // the pop-up does not cover it
  s.add(popUp, "outside", 0, 0, kCanvasWidth, kCanvasHeight);
  popUp->addChildAt(popUp->children().back(), 0);  // a backdrop beneath the panel
  EXPECT_EQ(s.tap(150, 150), "outside");
  EXPECT_EQ(s.tap(205, 150), "outside");  // spin's grown area lies beneath the pop-up
}

}  // namespace
}  // namespace vm
