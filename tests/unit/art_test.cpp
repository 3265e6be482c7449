#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/machines.h"
#include "machine/DebugButtons.h"
#include "machine/Evaluator.h"
#include "platform/art/ArtLibrary.h"
#include "shell/Game.h"

namespace vm {
namespace {

// Every part the machine screens drive exists in every machine's clip, with the kind and the
// frames the code uses.
TEST(Artwork, EveryMachineHasEveryPartTheCodeDrives) {
  const ArtLibrary& art = gameArt();
  const char* texts[] = {"creditText", "betText", "winText", "levelNumberDisplay", "singleMulVal", "dimension", "logs"};
  const char* buttons[] = {"DONbtn",
                           "soundOnOff",
                           "infoBtn",
                           "buttonCont/spinBtn",
                           "buttonCont/spinStopBtn",
                           "buttonCont/betOneBtn",
                           "buttonCont/betMaxBtn",
                           "buttonCont/settingBtn",
                           "buttonCont/videoBtn",
                           "buttonCont/leaderBoardBtn"};
  const char* parts[] = {"jackpotLight1", "jackpotLight2",      "jackpotLight3",
                         "fastSpinLight", "hundredXImg",        "timerDisp",
                         "levelBar",      "levelBar/levelMask", "timerDisp/doubleTimeLeftText"};
  for (const auto& m : catalogue::machines) {
    SCOPED_TRACE(m.className);
    ASSERT_TRUE(art.has(m.className));
    DisplayPtr screen = art.make(m.className);
    EXPECT_EQ(screen->className, m.className);
    for (const char* t : texts) EXPECT_TRUE(screen->childAs<TextField>(t)) << t;
    for (const char* b : buttons) EXPECT_TRUE(screen->childAs<Button>(b)) << b;
    for (std::string_view b : kDebugButtons) EXPECT_TRUE(screen->childAs<Button>(std::string(b))) << b;
    for (const char* p : parts) EXPECT_TRUE(screen->find(p)) << p;
    EXPECT_EQ(screen->childAs<Clip>("soundOnOff")->totalFrames(), 2);
    auto box = screen->childAs<Clip>("winBoxAnim");
    ASSERT_TRUE(box);
    EXPECT_GE(box->totalFrames(), 2);
    for (int r = 1; r <= 3; ++r) {
      SCOPED_TRACE(r);
      auto strip = screen->find("reel" + std::to_string(r));
      ASSERT_TRUE(strip);
      // one symbol every 200 units: the strip repeats after its stops
      const double stops = topStop(m.number, r) + 1;
      EXPECT_EQ(strip->bounds.h, stops * 200);
      EXPECT_EQ(strip->y, 807);
      auto anim = screen->childAs<Clip>("animation" + std::to_string(r));
      ASSERT_TRUE(anim);
      // one frame per symbol (machine 9: per class number, 0 to 10), then "empty"
      const int symbols = m.number == 9 ? 11 : static_cast<int>(stops);
      EXPECT_EQ(anim->totalFrames(), symbols + 1);
      EXPECT_TRUE(anim->gotoLabel("empty"));
      EXPECT_EQ(anim->currentFrame, symbols + 1);
    }
  }
}

// Every text of every clip is lettered at least 28 canvas units high: on a 1080x1920 phone held at
// arm's length, smaller type cannot be read.
void collectSmallText(const DisplayObject& o, const std::string& path, std::vector<std::string>& small) {
  if (o.kind() == Kind::Text) {
    const auto& t = static_cast<const TextField&>(o);
    if (t.size < 28) small.push_back(path + " (" + std::to_string(t.size) + ")");
  }
  for (const auto& c : o.children()) collectSmallText(*c, path + "/" + c->name, small);
}

TEST(Artwork, EveryTextIsAtLeast28UnitsHigh) {
  const ArtLibrary& art = gameArt();
  ASSERT_FALSE(art.clipNames().empty());
  std::vector<std::string> small;
  for (const auto& name : art.clipNames()) collectSmallText(*art.make(name), name, small);
  EXPECT_TRUE(small.empty()) << ::testing::PrintToString(small);
}

// The pay table, the history and their rows have every part the game fills in or wires, and their
// texts are lettered at least as large as the machine's credits label: they are read on a phone.
TEST(Artwork, TheInformationPopUpsHaveEveryPartAndReadableText) {
  const ArtLibrary& art = gameArt();
  const struct {
    const char* clip;
    std::vector<const char*> buttons, texts, parts;
  } clips[] = {
      {"infoPopUp",
       {"outside", "panel", "closeBtn", "prevBtn", "nextBtn", "historyBtn"},
       {"pageText", "wheelTitle", "wheelText", "returnText", "reelReturnText", "hitText", "wheelChanceText"},
       {"rows"}},
      {"historyPopUp",
       {"outside", "panel", "closeBtn", "prevBtn", "nextBtn", "paysBtn"},
       {"pageText", "emptyText", "sessionSpins", "allTimeSpins", "sessionStaked", "allTimeStaked", "sessionWon",
        "allTimeWon", "sessionBiggestWin", "allTimeBiggestWin", "sessionWheels", "allTimeWheels", "sessionCardsWon",
        "allTimeCardsWon", "sessionCardsLost", "allTimeCardsLost"},
       {"rows"}},
      {"payRow", {}, {"multiple", "cell1/anyText", "cell2/anyText", "cell3/anyText"}, {"cell1", "cell2", "cell3"}},
      {"historyRow", {}, {"time", "machineName", "bet", "win", "after"}, {"stop1", "stop2", "stop3"}},
  };
  const double label = art.make("gameOne")->childAs<TextField>("creditLabel")->size;
  for (const auto& c : clips) {
    SCOPED_TRACE(c.clip);
    ASSERT_TRUE(art.has(c.clip));
    DisplayPtr clip = art.make(c.clip);
    for (const char* b : c.buttons) EXPECT_TRUE(clip->childAs<Button>(b)) << b;
    for (const char* t : c.texts) EXPECT_TRUE(clip->childAs<TextField>(t)) << t;
    for (const char* p : c.parts) EXPECT_TRUE(clip->find(p)) << p;
    std::vector<std::string> small;
    std::function<void(const DisplayObject&)> check = [&](const DisplayObject& o) {
      if (o.kind() == Kind::Text && static_cast<const TextField&>(o).size < label) small.push_back(o.name);
      for (const auto& k : o.children()) check(*k);
    };
    check(*clip);
    EXPECT_TRUE(small.empty()) << ::testing::PrintToString(small);
  }
}

// While a reel runs, the game shows frame 2 of each of its stops (the symbol smeared by the motion)
// and frame 1 once it lands: every stop of every strip has both.
TEST(Artwork, EveryReelStopHasASharpAndABlurredFrame) {
  const ArtLibrary& art = gameArt();
  for (const auto& m : catalogue::machines) {
    DisplayPtr screen = art.make(m.className);
    for (int r = 1; r <= 3; ++r) {
      SCOPED_TRACE(std::string(m.className) + " reel " + std::to_string(r));
      auto strip = screen->find("reel" + std::to_string(r));
      ASSERT_TRUE(strip);
      ASSERT_FALSE(strip->children().empty());
      for (const auto& stop : strip->children()) {
        auto c = std::dynamic_pointer_cast<Clip>(stop);
        ASSERT_TRUE(c) << stop->name;
        ASSERT_EQ(c->totalFrames(), 2) << stop->name;
        EXPECT_FALSE(c->frames[0].picture.empty()) << stop->name;
        EXPECT_EQ(c->frames[1].picture, c->frames[0].picture + "_blur") << stop->name;
      }
    }
    EXPECT_TRUE(screen->find("payLine")) << m.className;
  }
}

TEST(Artwork, MalformedDefinitionsAreRefusedSayingWhere) {
  ArtLibrary art;
  const char* bad[] = {
      R"({"clips": {"a": {"kind": "wobble"}}})",
      R"({"clips": {"a": {"use": "missing"}}})",
      R"({"clips": {"a": {"children": [{"name": "b", "kind": "clip", "frames": "x"}]}}})",
      R"({"clips": 3})",
      "not json",
  };
  for (const char* text : bad) {
    try {
      ArtLibrary lib;
      lib.loadText(text, "bad.json");
      lib.make("a");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const std::exception& e) {
      // load errors name the file, instantiation errors the clip and the part
      const std::string what = e.what();
      EXPECT_TRUE(what.find("bad.json") != std::string::npos || what.rfind("a", 0) == 0) << what;
    }
  }
  EXPECT_THROW(art.make("nothing"), std::exception);
}

}  // namespace
}  // namespace vm
