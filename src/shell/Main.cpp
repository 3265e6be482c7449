#include "shell/Main.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "machine/Format.h"
#include "platform/Text.h"
#include "bonus/DONGame.h"
#include "bonus/SpinWheel.h"
#include "catalogue/progression.h"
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
  doubleCountTimer_.cancel();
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
  adSelector = std::make_unique<AdManager>(
      *this, services_.ads, *services_.random,
      AdAccount{settings::kOrvikAdmobBanner, settings::kOrvikAdmobInter, settings::kOrvikAdmobVideo},
      AdAccount{settings::kTamselAdmobBanner, settings::kTamselAdmobInter, settings::kTamselAdmobVideo});
  adSelector->meOnStage();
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
  splashPage = makeScreen("splashScreen");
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
  lobbyPage = makeScreen("lobby");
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
  if (auto b = lobbyPage->childAs<Button>("settingsBtn")) b->onTap = [this] { openSettingPage(false); };
  updateLevel();
  loadInterAds();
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
  if (mask) mask->scaleX = ddSo().number("diamond").value_or(0) / catalogue::diamondsRequired(level);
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
  if (adSelector) adSelector->showInterAds();
}

void Main::removeSettingPage() {
  if (settingPage) settingPage->removeFromParent();
  settingPage = nullptr;
}

void Main::onNotification(int) {
  // The hourly reminder needs nothing of a running game: the lobby shows the bonus when due.
}

DisplayPtr Main::makeScreen(const std::string& clip) const {
  // Artwork that lacks a clip still gets an empty screen of that name, so the flow goes on.
  DisplayPtr screen = art_.has(clip) ? art_.make(clip) : std::make_shared<DisplayObject>();
  screen->className = clip;
  return screen;
}

// ---- Settings overlay and sound ----------------------------------------------------------------

void Main::openSettingPage(bool showLobbyButton) {
  settingPage = makeScreen("settings");
  settingPage->x = 480;
  place(settingPage);
  if (auto snd = settingPage->childAs<Clip>("soundOnOff")) snd->gotoFrame(shared_.soundStatus == "off" ? 2 : 1);
  auto note = ddSo().flag("notificationStatus");
  if (auto btn = settingPage->childAs<Clip>("notificationBtn")) btn->gotoFrame(!note || *note ? 1 : 2);
  auto onTap = [this](const std::string& path, std::function<void()> fn) {
    if (auto b = settingPage->childAs<Button>(path)) b->onTap = std::move(fn);
  };
  onTap("soundOnOff", [this] { changeSoundStatus(); });
  onTap("leaderBoard", [this] { showLeaderBoard(); });
  onTap("notificationBtn", [this] { toggleNotification(); });
  onTap("blackArea", [this] { removeSettingPage(); });
  onTap("lobbyBtn", [this] {
    removeSettingPage();
    gotoLobby();
  });
  if (!showLobbyButton) {
    if (auto b = settingPage->find("lobbyBtn")) b->visible = false;
    if (auto bg = settingPage->find("menuBg")) bg->y = 750;
  }
}

void Main::changeSoundStatus() {
  const bool turnOff = shared_.soundStatus == "on";
  shared_.soundStatus = turnOff ? "off" : "on";
  services_.sound->setVolume(turnOff ? 0 : 1);
  const int frame = turnOff ? 2 : 1;
  if (gameOnePage)
    if (auto sw = gameOnePage->view()->childAs<Clip>("soundOnOff")) sw->gotoFrame(frame);
  if (settingPage)
    if (auto sw = settingPage->childAs<Clip>("soundOnOff")) sw->gotoFrame(frame);
}

void Main::toggleNotification() {
  auto note = ddSo().flag("notificationStatus");
  const bool turnOff = !note || *note;
  ddSo().set("notificationStatus", !turnOff);
  ddSo().flush();
  if (settingPage)
    if (auto btn = settingPage->childAs<Clip>("notificationBtn")) btn->gotoFrame(turnOff ? 2 : 1);
  if (turnOff && services_.notifications) services_.notifications->cancelAll();
}

// ---- Leaderboard --------------------------------------------------------------------------------

void Main::showLeaderBoard() {
  submitScore();
  leaderBoardOn = true;
  leaderClose = makeScreen("loading");
  leaderClose->x = 0;
  leaderClose->y = 0;
  leaderClose->alpha = 1;
  place(leaderClose);
  if (auto b = std::dynamic_pointer_cast<Button>(leaderClose)) b->onTap = [this] { removeLeaderBoard(); };
  closeButtonMc = makeScreen("closeButtonBtn");
  closeButtonMc->x = 496;
  closeButtonMc->y = 220;
  place(closeButtonMc);
  if (auto b = std::dynamic_pointer_cast<Button>(closeButtonMc)) b->onTap = [this] { removeLeaderBoard(); };
  const std::string id = services_.ads ? services_.ads->testDeviceId() : "";
  const auto balance = static_cast<std::int64_t>(ddSo().number("balance").value_or(0));
  services_.webView->open(std::string(settings::kScoreServer) + "/get/velmo/webviewleaderboard/alltime/" +
                              std::to_string(balance) + "/" + id,
                          100, 290, 770, 1000);
}

void Main::removeLeaderBoard() {
  if (!leaderBoardOn) return;
  leaderBoardOn = false;
  if (leaderClose) leaderClose->removeFromParent();
  leaderClose = nullptr;
  if (closeButtonMc) {
    closeButtonMc->removeFromParent();
    closeButtonMc->mouseEnabled = false;
  }
  closeButtonMc = nullptr;
  services_.webView->dispose();
  if (!leaderAds) {
    loadInterAds();
    leaderAds = true;
  } else {
    showInterAds();
    leaderAds = false;
  }
}

std::string Main::deviceKey() {
  // The installation's score key: made once from the system's entropy (256 bits) and kept with the
  // profile, so that nobody else can post scores in this device's name.
  if (auto k = ddSo().text("deviceKey"); k && k->size() >= 32) return *k;
  std::string key = services_.secrets ? services_.secrets->randomHex(32) : OsSecrets().randomHex(32);
  ddSo().set("deviceKey", key);
  ddSo().flush();
  return key;
}

void Main::submitScore() {
  const std::string id = services_.ads ? services_.ads->testDeviceId() : "";
  const auto balance = static_cast<std::int64_t>(ddSo().number("balance").value_or(0));
  const auto level = static_cast<std::int64_t>(ddSo().number("levelNumber").value_or(1));
  services_.http->post(std::string(settings::kScoreServer) + "/post/velmo/score/",
                       formEncode({{"status", "postScore"},
                                   {"deviceID", id},
                                   {"score", std::to_string(balance)},
                                   {"userData", "{\"levelNumber\": " + std::to_string(level) + "}"},
                                   {"deviceKey", deviceKey()}}));
}

// ---- Ads and rewarded double time ---------------------------------------------------------------

void Main::loadInterAds() {
  if (adSelector) adSelector->loadInterAds();
}

void Main::showInterAds() {
  if (adSelector) adSelector->showInterAds();
}

void Main::adForMini(bool show) {
  if (show)
    showInterAds();
  else
    loadInterAds();
}

void Main::displayIncentivizedAd(double before, double after, const std::shared_ptr<MachineScreen>& m) {
  lastMachinePlayed = m;
  if (adSelector) adSelector->showVideo(before, after);
}

void Main::onVideoAdFinished(double value) {
  if (value != 4999) return;
  shared_.doubleTimerActive = true;
  doubleTimeLeft = 60;
  if (lastMachinePlayed) {
    if (auto p = lastMachinePlayed->view()->find("timerDisp")) p->visible = true;
    if (auto p = lastMachinePlayed->view()->find("buttonCont/videoBtn")) p->visible = false;
  }
  if (!doubleCountTimer_.running()) doubleCountTimer_ = stage_.motion().every(1000, [this] { startCountDown(); });
}

void Main::startCountDown() {
  doubleTimeLeft = doubleTimeLeft.value_or(0) - 1;
  shared_.doubleTimerActive = true;
  DisplayPtr view = lastMachinePlayed ? lastMachinePlayed->view() : nullptr;
  if (view)
    if (auto t = view->childAs<TextField>("timerDisp/doubleTimeLeftText"))
      t->text = shortestDecimal(*doubleTimeLeft) + " Sec";
  if (*doubleTimeLeft <= 0) {
    if (view) {
      if (auto p = view->find("timerDisp")) p->visible = false;
      if (auto p = view->find("buttonCont/videoBtn")) p->visible = true;
    }
    shared_.doubleTimerActive = false;
    doubleCountTimer_.cancel();
  }
}

// ---- Rating prompt, toast and "No Credits" -----------------------------------------------------

void Main::openRatePage() {
  if (ddSo().number("totalOpen").value_or(0) < 1 || ratePopUpPage || ddSo().text("ratedStatus") == "rated") return;
  ratePopUpPage = makeScreen("ratePage");
  ratePopUpPage->x = 480;
  place(ratePopUpPage);
  for (const char* name : {"laterBtn", "neverBtn", "reviewBtn"})
    if (auto b = ratePopUpPage->childAs<Button>(name)) {
      std::string which = name;
      b->onTap = [this, which] { handleRate(which); };
    }
}

void Main::handleRate(const std::string& button) {
  if (button == "reviewBtn")
    services_.urls->open(std::string(settings::kStoreHost) + "/store/apps/details?id=" + settings::kPackageId);
  if (button == "neverBtn" || button == "reviewBtn") {
    ddSo().set("ratedStatus", std::string("rated"));
    ddSo().flush();
  }
  // The prompt stays held in ratePopUpPage: it is offered once per run.
  if (ratePopUpPage) ratePopUpPage->removeFromParent();
}

void Main::showToast() {
  DisplayPtr toast = makeScreen("noVideoToast");
  toast->x = 480;
  toast->y = 1340;
  place(toast);
  stage_.motion().after(2500, [toast] { toast->removeFromParent(); });
}

std::shared_ptr<BonusPage> Main::makeBonusPage(const std::string& cls, const std::shared_ptr<BonusHost>& machine) {
  if (cls == "spinWheel") return SpinWheel::create(machine, art_);
  if (cls == "DONGame") return DONGame::create(machine, art_);
  throw std::invalid_argument("no bonus page " + cls);
}

void Main::openMessageBox() {
  if (!services_.dialogs) return;
  services_.dialogs->confirm("No Credits", "Heres a bonus 10k credits", "Thank You", [this] {
    if (gameOnePage) gameOnePage->countWin(10000);
  });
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
  if (name == "adSelector") return adSelector ? "set" : "unset";
  if (name == "ratePopUpPage") return ratePopUpPage ? "set" : "unset";
  if (name == "leaderAds") return flag(leaderAds);
  if (name == "doubleTimeLeft") return doubleTimeLeft ? shortestDecimal(*doubleTimeLeft) : "unset";
  if (name == "lastMachinePlayed") return lastMachinePlayed ? lastMachinePlayed->className() : "unset";
  return std::nullopt;
}

}  // namespace vm
