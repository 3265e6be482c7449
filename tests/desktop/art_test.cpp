// The artwork library as the game drives it: every clip and named part the code reaches exists with
// the kind and frames it is used with, and every picture it names has a drawing behind it.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/Game.h"

namespace vm {
namespace {

struct PartUse {
  const char* clip;
  const char* path;
  Kind kind;
  int frames;  // frames the code goes to (0: not a clip, or any)
};

// Kind::Sprite stands for "any display object" below: plain parts may be sprites or clips.
const PartUse kUses[] = {
    {"splashScreen", "loadingBar", Kind::Sprite, 0},
    {"lobby", "totalCredits", Kind::Text, 0},
    {"lobby", "levelBar", Kind::Clip, 0},
    {"lobby", "levelBar/levelMask", Kind::Sprite, 0},
    {"lobby", "levelNumberDisplay", Kind::Text, 0},
    {"lobby", "settingsBtn", Kind::Button, 0},
    {"lobby", "hourlyBonusMc", Kind::Clip, 2},
    {"lobby", "hourlyBonusMc/bonusTimeLeft", Kind::Text, 0},
    {"lobby", "hourlyBonusMc/collectBtn", Kind::Button, 0},
    {"lobby", "hourlyBg", Kind::Sprite, 0},
    {"settings", "soundOnOff", Kind::Button, 2},
    {"settings", "notificationBtn", Kind::Button, 2},
    {"settings", "calmMotionBtn", Kind::Button, 2},
    {"settings", "leaderBoard", Kind::Button, 0},
    {"settings", "lobbyBtn", Kind::Button, 0},
    {"settings", "menuBg", Kind::Sprite, 0},
    {"settings", "blackArea", Kind::Button, 0},
    {"loading", "loadingText", Kind::Text, 0},
    {"ratePage", "laterBtn", Kind::Button, 0},
    {"ratePage", "neverBtn", Kind::Button, 0},
    {"ratePage", "reviewBtn", Kind::Button, 0},
    {"levelUpMsg", "levelDisplay", Kind::Text, 0},
    {"levelUpMsg", "winCredit", Kind::Text, 0},
    {"levelUpMsg", "okBtn", Kind::Button, 0},
    {"levelUpMsg", "newMachineMc", Kind::Sprite, 0},
    {"congratsPageMc", "multiVal", Kind::Text, 0},
    {"congratsPageMc", "thankYou", Kind::Button, 0},
    {"spinWheel", "wheel", Kind::Sprite, 0},
    {"spinWheel", "spinWheelBtn", Kind::Button, 0},
    {"spinWheel", "roller", Kind::Sprite, 0},
    {"spinWheel", "spinWheelLight/light1", Kind::Sprite, 0},
    {"spinWheelPopUp", "wheelBonus", Kind::Text, 0},
    {"spinWheelPopUp", "collectBtn", Kind::Button, 0},
    {"DONGame", "redBtn", Kind::Button, 0},
    {"DONGame", "blackBtn", Kind::Button, 0},
    {"DONGame", "cardSet", Kind::Clip, 4},
    {"bigWinMc", "banner", Kind::Clip, 3},
    {"bigWinMc", "bigWinAmount", Kind::Text, 0},
    {"bigWinMc", "coin1", Kind::Sprite, 0},
    {"bigWinMc", "coin12", Kind::Sprite, 0},
    {"DONGame", "currentWin", Kind::Text, 0},
    {"DONGame", "possibleWin", Kind::Text, 0},
};

bool kindFits(Kind want, const DisplayObject& o) {
  if (want == Kind::Sprite) return true;
  if (want == Kind::Clip) return dynamic_cast<const Clip*>(&o) != nullptr;
  return o.kind() == want;
}

TEST(Artwork, EveryPartTheGameDrivesExists) {
  const ArtLibrary& art = gameArt();
  for (const auto& u : kUses) {
    SCOPED_TRACE(std::string(u.clip) + "/" + u.path);
    ASSERT_TRUE(art.has(u.clip));
    auto o = art.make(u.clip)->find(u.path);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(kindFits(u.kind, *o));
    if (u.frames) {
      auto c = std::dynamic_pointer_cast<Clip>(o);
      ASSERT_NE(c, nullptr);
      EXPECT_GE(c->totalFrames(), u.frames);
    }
  }
  for (const char* single : {"coinNew", "loading", "closeButtonBtn", "noVideoToast"}) EXPECT_TRUE(art.has(single));
  EXPECT_EQ(art.make("loading")->kind(), Kind::Button);  // a tap on the backdrop closes the leaderboard
  EXPECT_EQ(art.make("closeButtonBtn")->kind(), Kind::Button);
}

TEST(Artwork, LobbyHasNineTilesWithTwoFrameBadges) {
  auto lobby = gameArt().make("lobby");
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    auto tile = lobby->childAs<Button>("iconHolder/game" + std::to_string(i));
    ASSERT_NE(tile, nullptr);
    auto badge = lobby->childAs<Clip>("iconHolder/lockedOrUnlocked" + std::to_string(i));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->totalFrames(), 2);
    EXPECT_FALSE(badge->frames[0].picture.empty());  // frame 1: locked, as drawn
    EXPECT_TRUE(badge->frames[1].picture.empty());   // frame 2: the tile shows through
    // The badge must not swallow the tile's taps.
    EXPECT_FALSE(badge->kind() == Kind::Button && badge->mouseEnabled);
  }
  // Nine distinct machine pictures.
  std::set<std::string> pictures;
  for (int i = 1; i <= 9; ++i)
    pictures.insert(lobby->childAs<Clip>("iconHolder/game" + std::to_string(i))->currentPicture());
  EXPECT_EQ(pictures.size(), 9u);
}

TEST(Artwork, MiniGameHasSixBoxes) {
  auto page = gameArt().make("miniGame");
  for (int i = 1; i <= 6; ++i) EXPECT_NE(page->childAs<Button>("box" + std::to_string(i)), nullptr) << i;
}

TEST(Artwork, EveryPictureHasADrawingAndARasterisedImage) {
  const std::string svgs = std::string(VELMORA_ASSETS) + "/art/pictures/";
  for (const auto& p : gameArt().pictures()) {
    EXPECT_TRUE(std::filesystem::exists(svgs + p + ".svg")) << p;
    EXPECT_TRUE(std::filesystem::exists(std::string(VELMORA_PICTURES) + "/" + p + ".png")) << p;
  }
}

}  // namespace
}  // namespace vm
