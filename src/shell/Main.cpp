#include "shell/Main.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "machine/Format.h"
#include "platform/Text.h"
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
    : stage_(stage), art_(art), services_(services), profile_(*services.store) {
  services_.store = &profile_;
  profile_.onBalanceWritten = [this] { showLobbyCredits(); };
  profile_.onBecameReadOnly = [this] { tellStoreNotice(StoreNotice{"", true}); };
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
  timerLeft_.cancel();
  if (countFrameHandler_) stage_.motion().removeFrameHandler(countFrameHandler_);
  Lifecycle& life = *services_.lifecycle;
  life.onActivate = nullptr;
  life.onDeactivate = nullptr;
  life.onKey = nullptr;
  if (services_.dialogs && services_.notifications) services_.notifications->onNotification = nullptr;
  // An answer to a dialog of this run must not reach it once it has gone.
  if (services_.dialogs) services_.dialogs->closeAll();
}

void Main::meOnStage() {
  aspect = static_cast<double>(stage_.deviceHeight()) / stage_.deviceWidth();
  ProfileStore& so = ddSo();
  tellStoreNotice(so.notice());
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

void Main::tellStoreNotice(const StoreNotice& notice) {
  if (!services_.dialogs || (notice.movedAside.empty() && !notice.readOnly)) return;
  std::string message;
  if (!notice.movedAside.empty())
    message = "Your saved game could not be read and was kept as " + notice.movedAside +
              ". A new game starts with 5,000 credits.";
  if (notice.readOnly)
    message += std::string(message.empty() ? "" : " ") +
               "Your progress cannot be saved on this device: you can play on, but it will not be kept.";
  services_.dialogs->confirm(notice.movedAside.empty() ? "Progress not saved" : "Saved game damaged", message, "OK",
                             nullptr);
}

void Main::addSplashScreen() {
  splashPage = art_.makeOrEmpty("splashScreen");
  splashPage->x = 480;
  splashPage->y = aspect >= 2 ? 80 : 0;
  place(splashPage);
  if (auto bar = splashPage->find("loadingBar")) {
    // The bar's picture is one unit wide, so its horizontal scale is its width.
    bar->scaleX = 0;
    stage_.motion().tween(bar, 4000, {{Prop::ScaleX, 325}});
  }
  stage_.motion().after(4000, [this] { addLobby(); });
}

void Main::addLobby() {
  whatsOpen = "lobby";
  if (splashPage) splashPage->removeFromParent();
  lobbyPage = art_.makeOrEmpty("lobby");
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
  showLobbyCredits();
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
  checkHourlyBonus();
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
  if (gameOnePage) {
    gameOnePage->leave();
    gameOnePage->view()->removeFromParent();
  }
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

// ---- Hourly bonus -------------------------------------------------------------------------------

namespace {
constexpr int kDailyNotificationId = 1234;
constexpr double kHourlyBonus = 500;

// Step of the bonus count-up by what is left to count.
double countStep(double left) {
  struct Row {
    double below, step;
  };
  static constexpr Row rows[] = {{100, 50},         {500, 100},         {1000, 250},           {2500, 500},
                                 {5000, 1000},      {10000, 2500},      {50000, 5000},         {100000, 10000},
                                 {1000000, 50000},  {10000000, 100000}, {100000000, 5000000}};
  for (const Row& r : rows)
    if (left < r.below) return r.step;
  return 10000000;
}

std::string twoDigits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

constexpr std::int64_t kMinuteMs = 60 * 1000, kHourMs = 60 * kMinuteMs;

// An hour from now, on the whole minute: the bonus is ready between 59 and 60 minutes later.
DateTime nextBonusMoment(const DateTime& now) {
  const std::int64_t next = now.ms + kHourMs;
  return DateTime{next - ((next % kMinuteMs) + kMinuteMs) % kMinuteMs};
}
}  // namespace

void Main::checkHourlyBonus() {
  if (!ddSo().dateTime("lastPlayed"))
    readyHourlyBonus();
  else
    calculateTimeLeft();
}

void Main::readyHourlyBonus() {
  if (!lobbyPage) return;
  auto mc = lobbyPage->childAs<Clip>("hourlyBonusMc");
  if (!mc) return;
  mc->visible = true;
  mc->gotoFrame(2);
  mc->mouseEnabled = true;
  // The collect button belongs to the ready frame, the time left to the countdown frame.
  if (auto left = mc->find("bonusTimeLeft")) left->visible = false;
  if (auto collect = mc->childAs<Button>("collectBtn")) {
    collect->visible = true;
    collect->mouseEnabled = true;
    collect->onTap = [this] { collectHourlyBonus(); };
  }
  bounceHourlyBonusMc();
}

void Main::calculateTimeLeft() {
  if (lobbyPage)
    if (auto mc = lobbyPage->find("hourlyBonusMc")) mc->visible = false;
  targetDate = ddSo().dateTime("lastPlayed");
  // A clock set back, or a damaged profile, can put the ready moment years ahead. Nobody waits
  // longer than a collection made now would ask, and the shorter wait is kept for the next lobby.
  const DateTime latest = nextBonusMoment(services_.clock->now());
  if (targetDate && *targetDate > latest) {
    targetDate = latest;
    ddSo().set("lastPlayed", latest);
    ddSo().flush();
  }
  timerLeft_.cancel();  // one countdown for the app
  timerLeft_ = stage_.motion().every(1000, [this] { timerLeftTick(); });
}

void Main::timerLeftTick() {
  const std::int64_t leftMs = targetDate ? targetDate->ms - services_.clock->now().ms : 0;
  if (leftMs > 0) {
    if (!lobbyPage) return;
    auto mc = lobbyPage->childAs<Clip>("hourlyBonusMc");
    if (!mc) return;
    mc->visible = true;
    mc->gotoFrame(1);
    if (auto collect = mc->find("collectBtn")) collect->visible = false;
    if (auto shown = mc->find("bonusTimeLeft")) shown->visible = true;
    // Whole minutes and whole seconds of what is left, its fraction included: 309.7 s reads 05 : 09.
    const long long whole = leftMs / 1000;
    if (auto t = mc->childAs<TextField>("bonusTimeLeft")) t->text = twoDigits(whole / 60) + " : " + twoDigits(whole % 60);
    return;
  }
  timerLeft_.cancel();
  readyHourlyBonus();
}

void Main::bounceHourlyBonusMc() {
  if (!lobbyPage) return;
  auto mc = lobbyPage->childAs<Clip>("hourlyBonusMc");
  if (!mc || mc->currentFrame != 2) return;
  TweenOptions grow;
  grow.ease = ease::backOut;
  stage_.motion().tween(mc, 500, {{Prop::ScaleX, 1.1}, {Prop::ScaleY, 1.1}}, grow);
  std::weak_ptr<Clip> weak = mc;
  stage_.motion().after(1000, [this, weak] {
    auto c = weak.lock();
    if (!c) return;
    TweenOptions back;
    back.ease = ease::bounceOut;
    back.onComplete = [this, weak] {
      auto c2 = weak.lock();
      // A lobby that was taken away bounces no more.
      if (c2 && c2->onStage() && lobbyPage && c2 == lobbyPage->childAs<Clip>("hourlyBonusMc")) bounceHourlyBonusMc();
    };
    stage_.motion().tween(c, 500, {{Prop::ScaleX, 1}, {Prop::ScaleY, 1}}, back);
  });
}

void Main::collectHourlyBonus() {
  if (!lobbyPage) return;
  auto mc = lobbyPage->childAs<Clip>("hourlyBonusMc");
  if (!mc || !mc->mouseEnabled) return;
  mc->mouseEnabled = false;
  bonusAmountWon += kHourlyBonus;
  mc->gotoFrame(1);
  if (auto collect = mc->childAs<Button>("collectBtn")) {
    collect->mouseEnabled = false;
    collect->visible = false;
  }
  createCoinAnimation(mc->x, mc->y);
  setTimeLeftForBonus();
  calculateTimeLeft();
  auto note = ddSo().flag("notificationStatus");
  if (!note || *note) scheduleHoulyNotification();
}

void Main::setTimeLeftForBonus() {
  ddSo().set("lastPlayed", nextBonusMoment(services_.clock->now()));
  ddSo().flush();
}

void Main::scheduleHoulyNotification() {
  if (!services_.notifications) return;
  services_.notifications->schedule(kDailyNotificationId, DateTime{services_.clock->now().ms + kHourMs}, "day",
                                    "Velmora", "Hourly Bonus ready! Collect Now");
}

void Main::onNotification(int) {
  // The reminder has done its work: end it and its daily repetition.
  if (services_.notifications) services_.notifications->cancel(kDailyNotificationId);
}

void Main::createCoinAnimation(double x, double y) {
  const double startX = x + 480, startY = y;
  double creditsX = 480, creditsY = 0;
  if (lobbyPage)
    if (auto credits = lobbyPage->find("totalCredits")) {
      creditsX = credits->x + 480;
      creditsY = credits->y;
    }
  auto fired = std::make_shared<int>(0);
  auto ticker = std::make_shared<MotionHandle>();
  *ticker = stage_.motion().every(100, [this, fired, ticker, startX, startY, creditsX, creditsY] {
    const int n = (*fired)++;
    if (n == 9) ticker->cancel();
    DisplayPtr coin = art_.makeOrEmpty("coinNew");
    coin->name = "coinNew" + std::to_string(n);
    coin->x = startX;
    coin->y = startY;
    place(coin);
    Motion& motion = stage_.motion();
    motion.tween(coin, 1000, {{Prop::Y, creditsY}, {Prop::ScaleX, 0.6}, {Prop::ScaleY, 0.6}});
    // The first leg swings out to half the display's canvas x (its lobby x + 480, already in
    // creditsX), the second lands on the display.
    motion.tween(coin, 500, {{Prop::X, creditsX / 2}});
    motion.after(550, [this, coin, n, creditsX] {
      TweenOptions land;
      land.onComplete = [this, n] { removeCoin(n); };
      stage_.motion().tween(coin, 500, {{Prop::X, creditsX}}, land);
    });
  });
}

void Main::removeCoin(int n) {
  if (auto coin = view_->child("coinNew" + std::to_string(n))) coin->removeFromParent();
  if (n == 9) coinAnimationFinished();
}

void Main::coinAnimationFinished() {
  if (!bonusCountSound_) loopWin();
  if (!countFrameHandler_) countFrameHandler_ = stage_.motion().addFrameHandler([this] { onEnterFrame(); });
}

void Main::loopWin() {
  bonusCountSound_ = services_.sound->play("winCountSnd");
  std::weak_ptr<SoundChannel> weak = bonusCountSound_;
  bonusCountSound_->onEnd = [this, weak] {
    if (bonusCountSound_ && bonusCountSound_ == weak.lock()) loopWin();
  };
}

void Main::onEnterFrame() {
  if (bonusAmountWon >= 1) {
    const double step = countStep(bonusAmountWon);
    const double balance = ddSo().number("balance").value_or(0) + step;
    bonusAmountWon -= step;
    ddSo().set("balance", balance);  // the lobby's display follows the write
    ddSo().flush();
    return;
  }
  stage_.motion().removeFrameHandler(countFrameHandler_);
  countFrameHandler_ = 0;
  stopWinSound();
  // A machine opened during the count-up still shows the balance it found.
  refreshCredits();
}

void Main::showLobbyCredits() { showBalance(lobbyPage, "totalCredits"); }

void Main::refreshCredits() {
  showLobbyCredits();
  if (gameOnePage && gameOnePage->view()->onStage()) showBalance(gameOnePage->view(), "creditText");
}

void Main::showBalance(const DisplayPtr& screen, const std::string& path) {
  if (!screen) return;
  if (auto t = screen->childAs<TextField>(path))
    t->text = formatNumber(static_cast<std::int64_t>(ddSo().number("balance").value_or(0)));
}

void Main::stopWinSound() {
  if (bonusCountSound_) {
    auto ch = std::move(bonusCountSound_);
    bonusCountSound_ = nullptr;
    ch->stop();
  }
  services_.sound->play("winEndSnd");
}


// ---- Settings overlay and sound ----------------------------------------------------------------

void Main::openSettingPage(bool showLobbyButton) {
  // One overlay at a time: a second would leave the first's buttons live beneath it.
  if (settingPage) return;
  settingPage = art_.makeOrEmpty("settings");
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
  if (leaderBoardOn) return;  // already open: a second would outlive the close button
  submitScore();
  leaderBoardOn = true;
  leaderClose = art_.makeOrEmpty("loading");
  leaderClose->x = 0;
  leaderClose->y = 0;
  leaderClose->alpha = 1;
  place(leaderClose);
  if (auto b = std::dynamic_pointer_cast<Button>(leaderClose)) b->onTap = [this] { removeLeaderBoard(); };
  closeButtonMc = art_.makeOrEmpty("closeButtonBtn");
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
  // The installation's score key: made once from the device's secrets service (256 bits of the
  // system's entropy) and kept with the profile, so that nobody else can post scores in this
  // device's name. A device without that service has no key unless its profile already holds one:
  // the game never makes a key of anything guessable. Empty means no key.
  if (auto k = ddSo().text("deviceKey"); k && k->size() >= 32) return *k;
  if (!services_.secrets) return "";
  std::string key = services_.secrets->randomHex(32);
  ddSo().set("deviceKey", key);
  ddSo().flush();
  return key;
}

void Main::submitScore() {
  // The score server takes no post without a key: a device that has none posts nothing, and the
  // leaderboard page opens all the same (it shows the balance from its address).
  const std::string key = deviceKey();
  if (key.empty()) return;
  const std::string id = services_.ads ? services_.ads->testDeviceId() : "";
  const auto balance = static_cast<std::int64_t>(ddSo().number("balance").value_or(0));
  const auto level = static_cast<std::int64_t>(ddSo().number("levelNumber").value_or(1));
  services_.http->post(std::string(settings::kScoreServer) + "/post/velmo/score/",
                       formEncode({{"status", "postScore"},
                                   {"deviceID", id},
                                   {"score", std::to_string(balance)},
                                   {"userData", "{\"levelNumber\": " + std::to_string(level) + "}"},
                                   {"deviceKey", key}}));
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
  ratePopUpPage = art_.makeOrEmpty("ratePage");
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
  DisplayPtr toast = art_.makeOrEmpty("noVideoToast");
  toast->x = 480;
  toast->y = 1340;
  place(toast);
  stage_.motion().after(2500, [toast] { toast->removeFromParent(); });
}

void Main::openMessageBox() {
  if (!services_.dialogs) return;
  services_.dialogs->confirm("No Credits", "Heres a bonus 10k credits", "Thank You", [this] {
    if (gameOnePage) gameOnePage->countWin(10000, CountFor::gift);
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
  if (name == "bonusAmountWon") return shortestDecimal(bonusAmountWon);
  if (name == "targetDate") return targetDate ? targetDate->iso() : "unset";
  if (name == "adSelector") return adSelector ? "set" : "unset";
  if (name == "ratePopUpPage") return ratePopUpPage ? "set" : "unset";
  if (name == "leaderAds") return flag(leaderAds);
  if (name == "doubleTimeLeft") return doubleTimeLeft ? shortestDecimal(*doubleTimeLeft) : "unset";
  if (name == "lastMachinePlayed") return lastMachinePlayed ? lastMachinePlayed->className() : "unset";
  return std::nullopt;
}

}  // namespace vm
