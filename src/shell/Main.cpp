#include "shell/Main.h"

#include <algorithm>
#include <array>

#include "machine/Format.h"
#include "platform/Text.h"
#include "shell/BuildSettings.h"

namespace vm {

namespace {
// Lobby tiles: the tile, the machine it opens and the level from which it can be played.
struct Tile {
  int tile;
  int machine;
  int level;
};
constexpr std::array<Tile, 9> kTiles{{
    {6, 4, 0},
    {8, 7, 3},
    {9, 8, 6},
    {7, 9, 9},
    {4, 6, 12},
    {5, 3, 15},
    {1, 2, 18},
    {2, 5, 21},
    {3, 1, 24},
}};
}  // namespace

Main::Main(Stage& stage, const ArtLibrary& art, Services services)
    : stage_(stage), art_(art), services_(services) {
  view_ = std::make_shared<DisplayObject>();
  view_->name = "main";
  view_->className = "Main";
  view_->onAddedToStage = [this] { meOnStage(); };

  Lifecycle& life = *services_.lifecycle;
  life.onActivate = [this] { handleActivate(); };
  life.onDeactivate = [this] { handleDeactivate(); };
  life.onKey = [this](Key k) { handleKeys(k); };

  if (services_.dialogs && services_.notifications) {
    services_.notifications->requestPermission();
    services_.notifications->onNotification = [this](int id) { onNotification(id); };
  }
}

Main::~Main() {
  Lifecycle& life = *services_.lifecycle;
  life.onActivate = nullptr;
  life.onDeactivate = nullptr;
  life.onKey = nullptr;
  if (services_.dialogs && services_.notifications) services_.notifications->onNotification = nullptr;
}

void Main::meOnStage() {
  aspect = static_cast<double>(stage_.deviceHeight()) / stage_.deviceWidth();
  ProfileStore& so = ddSo();
  auto diamond = so.number("diamond");
  if (!diamond || *diamond < 1) {
    so.set("diamond", 0.0);
    so.flush();
  }
  addSplashScreen();
  auto balance = so.number("balance");
  if (!balance || *balance <= 0) {
    so.set("balance", 5000.0);
    so.flush();
  }
  auto opened = so.number("totalOpen");
  so.set("totalOpen", opened ? *opened + 1 : 0.0);
  so.flush();
  if (services_.social && services_.social->offersSignIn()) services_.social->init(settings::kSocialAppId, "");
}

void Main::handleActivate() {
  services_.lifecycle->keepAwake(true);
  if (shared_.soundStatus == "on") services_.sound->setVolume(1);
}

void Main::handleDeactivate() {
  services_.lifecycle->keepAwake(false);
  services_.sound->setVolume(0);
}

void Main::handleKeys(Key) {
  // Whatever the key, the first matching row handles it; the system's own action never runs.
  if (leaderBoardOn) {
    removeLeaderBoard();
  } else if (settingPage) {
    removeSettingPage();
  } else if (whatsOpen == "lobby") {
    if (services_.dialogs)
      services_.dialogs->yesNo("EXIT?", "Are you sure you want to exit?", "YES", "NO", [this](const std::string& a) {
        if (a == "YES") services_.lifecycle->exit();
      });
  } else if (splashPage && splashPage->parent()) {
    // the splash screen leads on by itself
  } else if (gameOnePage && gameOnePage->view()->parent()) {
    gotoLobby();
  }
}

void Main::place(const DisplayPtr& screen) { view_->addChild(screen); }

void Main::addSplashScreen() {
  splashPage = art_.has("splashScreen") ? art_.make("splashScreen") : std::make_shared<DisplayObject>();
  splashPage->className = "splashScreen";
  splashPage->x = 480;
  splashPage->y = aspect >= 2 ? 80 : 0;
  place(splashPage);
  if (auto bar = splashPage->find("loadingBar")) {
    // The bar's picture is one unit wide, so its horizontal scale is its width.
    bar->scaleX = 0;
    TweenOptions o;
    o.ease = ease::linear;
    stage_.motion().tween(bar, 4000, {{Prop::ScaleX, 325}}, o);
  }
  stage_.motion().after(4000, [this] { addLobby(); });
}

void Main::addLobby() {
  whatsOpen = "lobby";
  if (splashPage) splashPage->removeFromParent();
  lobbyPage = art_.has("lobby") ? art_.make("lobby") : std::make_shared<DisplayObject>();
  lobbyPage->className = "lobby";
  lobbyPage->x = 480;
  place(lobbyPage);
  if (stage_.deviceWidth() == 1080 && stage_.deviceHeight() == 2220) {
    if (auto p = lobbyPage->find("hourlyBonusMc")) {
      p->x = -5.5;
      p->y = 1884.9;
    }
    if (auto p = lobbyPage->find("hourlyBg")) p->y = 1972.8;
    if (auto p = lobbyPage->find("iconHolder")) p->y = 219;
  } else if (aspect >= 2) {
    lobbyPage->scaleY *= 1.15;
  }
  if (auto p = lobbyPage->find("hourlyBonusMc")) p->visible = false;
  if (auto t = lobbyPage->childAs<TextField>("totalCredits"))
    t->text = formatNumber(static_cast<std::int64_t>(ddSo().number("balance").value_or(0)));
  auto level = ddSo().number("levelNumber");
  for (const Tile& t : kTiles) {
    bool open = t.level == 0 || (level && *level >= t.level);
    if (!open) continue;
    if (auto badge = lobbyPage->childAs<Clip>("iconHolder/lockedOrUnlocked" + std::to_string(t.tile)))
      badge->gotoFrame(2);
    if (auto tile = lobbyPage->childAs<Button>("iconHolder/game" + std::to_string(t.tile))) {
      int machine = t.machine;
      tile->onTap = [this, machine] { openGame(machine); };
    }
  }
  if (ddSo().text("soundStatus") == std::optional<std::string>("off")) services_.sound->setVolume(0);
  updateLevel();
}

void Main::updateLevel() {
  if (!lobbyPage) return;
  auto mask = lobbyPage->find("levelBar/levelMask");
  if (mask) mask->scaleX = 0;
  if (!ddSo().number("levelNumber")) {
    ddSo().set("levelNumber", 1.0);
    ddSo().flush();
  }
  const double level = *ddSo().number("levelNumber");
  if (auto t = lobbyPage->childAs<TextField>("levelNumberDisplay")) t->text = shortestDecimal(level);
  const double need = std::min(level * 50, 900.0);
  if (mask) mask->scaleX = ddSo().number("diamond").value_or(0) / need;
}

void Main::gotoLobby() {
  if (gameOnePage) gameOnePage->view()->removeFromParent();
  addSplashScreen();
}

void Main::openGame(int machine) {
  whatsOpen = "machine";
  if (lobbyPage) lobbyPage->removeFromParent();
  gameOnePage = MachineScreen::create(machine, *this, art_);
  place(gameOnePage->view());
  gameOnePage->view()->x = 480;
}

void Main::removeSettingPage() {
  if (settingPage) settingPage->removeFromParent();
  settingPage = nullptr;
}

void Main::removeLeaderBoard() { leaderBoardOn = false; }

void Main::onNotification(int) {
  // A reminder of the hourly bonus arrived; the lobby's bonus control picks it up when shown.
}

std::optional<std::string> Main::field(const std::string& name) const {
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  if (name == "whatsOpen") return whatsOpen;
  if (name == "soundStatus") return shared_.soundStatus;
  if (name == "realHeight") return shortestDecimal(shared_.realHeight);
  if (name == "totalSpins") return std::to_string(shared_.totalSpins);
  if (name == "doubleTimerActive") return flag(shared_.doubleTimerActive);
  if (name == "leaderBoardOn") return flag(leaderBoardOn);
  if (name == "aspect") return shortestDecimal(aspect);
  if (name == "gameOnePage") return gameOnePage ? gameOnePage->className() : "unset";
  if (name == "settingPage") return settingPage ? "set" : "unset";
  if (name == "lobbyPage") return lobbyPage ? "set" : "unset";
  if (name == "splashPage") return splashPage ? "set" : "unset";
  return std::nullopt;
}

}  // namespace vm
