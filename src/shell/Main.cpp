/*
 * Owns the screens and services of a run and moves the player between splash, lobby and machine.
 * Start-up begins when the view reaches the stage: meOnStage settles the credits an ended run left
 * behind, and the splash timer then builds the lobby. A tile opens a machine, and leaving it goes
 * through the splash to a new lobby. The screens share the profile, whose balance hook redraws the
 * lobby's credits, and whatsOpen_ with the page pointers decides what a key press closes.
 */
#include "shell/Main.h"

#include "catalogue/gifts.h"
#include "catalogue/progression.h"
#include "machine/Format.h"
#include "machine/Ledger.h"
#include "machine/Progression.h"
#include "machine/SpinInProgress.h"
#include "platform/Credits.h"
#include "platform/access/Calm.h"
#include "shell/BuildSettings.h"
#include "shell/Layout.h"

namespace vm {

// [SECTIONS]
//   Construction and start-up
//   Lifecycle and the back key
//   Screen flow: splash, lobby, machine
//   Settings overlay and sound
//   Services the machines call: video, toast, "No Credits"
//   Inspection

// ---- Construction and start-up ------------------------------------------------------------------

Main::Main(Stage& stage, const ArtLibrary& art, Services services)
    : stage_(stage),
      art_(art),
      services_(services),
      profile_(*services.store),
      view_(std::make_shared<DisplayObject>()),
      ctx_{stage, art, services_, *view_},
      hourly_(ctx_, [this] { refreshCredits(); }),
      leaderboard_(ctx_, [this] { interstitials_.leaderboardClosed(); }),
      doubleTime_(ctx_, shared_),
      rating_(ctx_),
      history_(profile_, *services.clock) {
  // From here on services_.store is profile_, so code that goes through services_ writes to the
  // store whose hooks are set below.
  services_.store = &profile_;
  // lobby_ outlives its page's time on the stage, so this also runs while a machine is shown and
  // then updates a page nobody sees.
  profile_.onBalanceWritten = [this] {
    if (lobby_) lobby_->showCredits();
  };
  profile_.onBecameReadOnly = [this] { tellStoreNotice(StoreNotice{"", true}); };
  hourly_.onCredited = [this](std::int64_t step) { history_.credited(Outside::hourly, step); };
  view_->name = "main";
  view_->className = "Main";
  // The start-up work waits for a front end to put view_ on the stage; the constructor only
  // connects things.
  view_->onAddedToStage = [this] { meOnStage(); };

  Lifecycle& life = *services_.lifecycle;
  life.onActivate = [this] { handleActivate(); };
  life.onDeactivate = [this] { handleDeactivate(); };
  life.onKey = [this](Key k) { handleKeys(k); };

  if (services_.dialogs && services_.notifications) {
    services_.notifications->requestPermission();
    services_.notifications->onNotification = [this](int id) { hourly_.onNotification(id); };
  }
}

// The handlers capture this, so they are taken off the services before the members they use are
// destroyed. The condition on the notification handler is the constructor's own.
Main::~Main() {
  Lifecycle& life = *services_.lifecycle;
  life.onActivate = nullptr;
  life.onDeactivate = nullptr;
  life.onKey = nullptr;
  if (services_.dialogs && services_.notifications) services_.notifications->onNotification = nullptr;
  // An answer to a dialog of this run must not reach it once it has gone.
  if (services_.dialogs) services_.dialogs->closeAll();
}

void Main::meOnStage() {
  // The cast keeps the fraction: 1080x2220 gives about 2.06, where whole numbers would give 2.
  aspect_ = static_cast<double>(stage_.deviceHeight()) / stage_.deviceWidth();
  ProfileStore& so = ddSo();
  tellStoreNotice(so.notice());
  auto diamond = so.number("diamond");
  // A missing count, or one below a whole diamond, starts again from 0.
  if (!diamond || *diamond < 1) {
    so.set("diamond", 0.0);
    so.flush();
  }
  addSplashScreen();
  // A profile without a balance is a new player's: the first balance comes before anything due.
  if (!so.credits("balance")) giveStartingBalance();
  // Comes before the check for an empty balance, because the starting balance replaces what is
  // there and does not add to it. A player with 0 stored and 300 due goes on with 300; only a
  // balance still at 0 after the payment is filled up.
  payCreditsDue();
  auto balance = so.credits("balance");
  if (!balance || *balance <= 0) {
    giveStartingBalance();
    so.flush();
  }
  auto opened = so.number("totalOpen");
  // Counts the starts after the first one: the first stores 0, the second 1.
  so.set("totalOpen", opened ? *opened + 1 : 0.0);
  so.flush();
  adSelector_ = std::make_unique<AdManager>(
      *this, services_.ads, *services_.random,
      AdAccount{settings::kOrvikAdmobBanner, settings::kOrvikAdmobInter, settings::kOrvikAdmobVideo},
      AdAccount{settings::kTamselAdmobBanner, settings::kTamselAdmobInter, settings::kTamselAdmobVideo});
  interstitials_.attach(adSelector_.get());
  adSelector_->meOnStage();
  if (services_.social && services_.social->offersSignIn()) services_.social->init(settings::kSocialAppId, "");
}

void Main::payCreditsDue() {
  // Credits written down as due and not yet credited: the last run ended (the system killed it,
  // the battery died) while they were counting or waiting. They are paid now, each once, and the
  // player is told what each was for.
  ProfileStore& so = ddSo();
  Ledger ledger(so);
  ledger.open();
  // Spins cut short are completed before the loop below, since completing one can owe a level
  // reward, which the loop then pays in this same start.
  const int damaged = ledger.setAsideDamaged() + completeSpinInProgress();
  struct Paid {
    const char* kind;
    const char *before, *after;  // the words around its amount
    std::int64_t total = 0;
  };
  // One line of the message for each kind, with its amounts added up: two spins due with 200 and
  // 300 are told as one win of 500. A kind that is not in this table is still paid through total
  // but is not mentioned.
  Paid paid[] = {{"spin", "Your last win of ", " was added"},
                 {"wheelPrize", "Your wheel prize of ", " was added"},
                 {"cardGame", "", " credits from your card game were added"},
                 {"levelReward", "Your level reward of ", " was added"},
                 {"gift", "Your gift of ", " credits was added"},
                 {"hourly", "Your hourly bonus of ", " was added"}};
  std::int64_t total = 0;
  // A due spin gets no history entry here, because completeSpinInProgress enters the wins of the
  // spins it completes.
  for (const DueCredit& d : ledger.due()) {
    if (d.kind == "wheelPrize" && d.row > 0) history_.wheelPaid(d.row, d.amount);
    if (d.kind == "cardGame") history_.cardCredits(d.amount);  // a stake given back, or a prize
    if (d.kind == "hourly") history_.credited(Outside::hourly, d.amount);
    if (d.kind == "gift") history_.credited(Outside::gift, d.amount);
    if (d.kind == "levelReward") history_.credited(Outside::levelReward, d.amount);
    for (Paid& p : paid)
      if (d.kind == p.kind) p.total = addCredits(p.total, d.amount);
    total = addCredits(total, d.amount);
    ledger.settle(d.id);
  }
  // The settled entries and the new balance belong in the one flush below. With a flush between
  // them, a run killed at that point would lose the credits or pay them again.
  if (total > 0) ledger.setBalance(addCredits(ctx_.balance(), total));
  so.flush();
  // Without dialogs the credits are paid all the same, only without a word to the player.
  if (!services_.dialogs) return;
  if (damaged > 0)
    services_.dialogs->confirm("Saved game damaged",
                               "A record of credits due could not be read and was set aside: nothing was added for it.",
                               "OK", nullptr);
  std::string message;
  for (const Paid& p : paid)
    if (p.total > 0) message += std::string(message.empty() ? "" : "\n") + p.before + formatNumber(p.total) + p.after;
  if (!message.empty()) services_.dialogs->confirm("Welcome back", message, "OK", nullptr);
}

void Main::giveStartingBalance() {
  // The history gets the difference from the balance held so far, so this has to run before
  // setBalance overwrites it. Nothing is flushed here; both paths through meOnStage flush
  // afterwards.
  history_.credited(Outside::start, subCredits(catalogue::kStartingBalance, ctx_.balance()));
  Ledger(ddSo()).setBalance(catalogue::kStartingBalance);
}

int Main::completeSpinInProgress() {
  ProfileStore& so = ddSo();
  const int damaged = setAsideDamagedSpins(so);
  // Every spin still in play, in the order they were played (one on a machine the player had left
  // may have been counting while the next spun).
  for (const SpinInProgress& s : readSpinRecords(so).spins) {
    history_.spinPaid(s.row, s.stops, s.win, s.multiplier);
    earnDiamonds(so, s.bet);
    // The level is read again for each spin, because an earlier spin in the list may have raised
    // it and with it the diamonds required.
    const LevelCheck level = checkLevel(so, catalogue::diamondsRequired(so.number("levelNumber").value_or(1)));
    // Only owed here, under its own kind, so that the payment and its history entry are made in
    // payCreditsDue like those of other credits due.
    if (level.levelledUp) Ledger(so).owe(levelReward(level.level), "levelReward");
    // A wheel that was won is written down rather than played: no machine is open yet, and
    // offerWheelOwed opens the right one once the first lobby stands.
    if (s.wheel) writeWheelOwed(so, WheelOwed{s.machine, s.bet, s.row});
  }
  // Ended only after the loop has accounted for them, and before the caller's flush, so the next
  // start does not count them a second time.
  endAllSpinsInProgress(so);
  return damaged;
}

void Main::offerWheelOwed() {
  // A local copy of the records, so the bet and the row stay as read while openGame sets up the
  // machine.
  const SpinRecords records = readSpinRecords(ddSo());
  if (!records.wheel) return;
  openGame(records.wheel->machine);
  gameOnePage_->offerWheel(records.wheel->bet, records.wheel->row);
}

// Called at start-up with what the store found, and again if the profile becomes read-only during
// play. When both conditions hold, the two texts are joined and the title is that of the damaged
// game.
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

// ---- Lifecycle and the back key -----------------------------------------------------------------

void Main::handleActivate() {
  services_.lifecycle->keepAwake(true);
  // Volume returns only when the sound is switched on, so coming back to the app does not undo the
  // player's mute.
  if (shared_.soundStatus == "on") services_.sound->setVolume(1);
}

void Main::handleDeactivate() {
  services_.lifecycle->keepAwake(false);
  services_.sound->setVolume(0);
}

void Main::handleKeys(Key) {
  // Whatever the key, the first matching row handles it; the system's own action never runs.
  if (leaderboard_.leaderBoardOn()) {
    // Asked first because the leaderboard is opened from the settings and lies over them: one key
    // press closes it, and the next closes the settings.
    leaderboard_.removeLeaderBoard();
  } else if (settingPage_) {
    removeSettingPage();
  } else if (whatsOpen_ == "lobby") {
    if (services_.dialogs)
      services_.dialogs->yesNo("EXIT?", "Are you sure you want to exit?", "YES", "NO", [this](const std::string& a) {
        if (a == "YES") services_.lifecycle->exit();
      });
  } else if (splashPage_ && splashPage_->parent()) {
    // the splash screen leads on by itself
  } else if (gameOnePage_ && gameOnePage_->view()->parent()) {
    // An open info panel takes the key press for itself; the machine is left only when there was
    // none to close.
    if (!gameOnePage_->closeInfo()) gotoLobby();
  }
}

// ---- Screen flow: splash, lobby, machine --------------------------------------------------------

void Main::addSplashScreen() {
  splashPage_ = art_.makeOrEmpty("splashScreen");
  splashPage_->x = layout::kCentreX;
  splashPage_->y = layout::splashY(stage_.deviceWidth(), stage_.deviceHeight());
  ctx_.place(splashPage_);
  if (auto bar = splashPage_->find("loadingBar")) {
    // The bar's picture is one unit wide, so its horizontal scale is its width.
    bar->scaleX = 0;
    // The bar takes as long as the timer below, so it is full, 325 units wide, when the lobby
    // appears.
    stage_.motion().tween(bar, 4000, {{Prop::ScaleX, 325}});
  }
  stage_.motion().after(4000, [this] { addLobby(); });
}

void Main::addLobby() {
  // Set here and not in gotoLobby, so the exit question cannot come up while the splash is still
  // leading back to the lobby.
  whatsOpen_ = "lobby";
  if (splashPage_) splashPage_->removeFromParent();
  lobby_ = std::make_unique<Lobby>(
      ctx_, [this](int machine) { openGame(machine); }, [this] { openSettingPage(false); });
  if (ddSo().text("soundStatus") == std::optional<std::string>("off")) services_.sound->setVolume(0);
  hourly_.checkHourlyBonus(lobby_->page());
  updateLevel();
  interstitials_.lobbyBuilt();
  if (!wheelOffered_) {
    // The wheel is offered once in a run, at its first lobby. Later visits build a lobby too and
    // must not send the player back to the machine.
    wheelOffered_ = true;
    offerWheelOwed();
  }
}

void Main::updateLevel() {
  if (lobby_) lobby_->updateLevel();
}

void Main::gotoLobby() {
  if (gameOnePage_) {
    // The machine is taken off the stage but gameOnePage_ still holds it until another one opens.
    // A set pointer therefore does not mean a machine is shown; code that needs to know asks for
    // the view's parent or onStage.
    gameOnePage_->leave();
    gameOnePage_->view()->removeFromParent();
  }
  addSplashScreen();
}

void Main::openGame(int machine) {
  whatsOpen_ = "machine";
  // Only the page goes: lobby_ itself stays until addLobby replaces it.
  if (lobby_) lobby_->page()->removeFromParent();
  gameOnePage_ = MachineScreen::create(machine, *this, art_);
  ctx_.place(gameOnePage_->view());
  gameOnePage_->view()->x = layout::kCentreX;
  interstitials_.machineOpened();
}

// Worked out anew from the device size: 1080x2220 is tall with the control bar at 1820, while
// 1080x1920, at about 1.78, keeps the base height of 1708.
ScreenFit Main::screenFit() const { return layout::machineFit(stage_.deviceWidth(), stage_.deviceHeight()); }

// Runs when the hourly bonus has been counted up. The player may have opened a machine in the
// meantime, so its credits are refreshed as well, but not those of a machine already left.
void Main::refreshCredits() {
  if (lobby_) lobby_->showCredits();
  if (gameOnePage_ && gameOnePage_->view()->onStage()) ctx_.showBalance(gameOnePage_->view(), "creditText");
}

// ---- Settings overlay and sound -----------------------------------------------------------------

void Main::openSettingPage(bool showLobbyButton) {
  // One overlay at a time: a second would leave the first's buttons live beneath it.
  if (settingPage_) return;
  settingPage_ = art_.makeOrEmpty("settings");
  settingPage_->x = layout::kCentreX;
  ctx_.place(settingPage_);
  if (auto snd = settingPage_->childAs<Clip>("soundOnOff")) snd->gotoFrame(shared_.soundStatus == "off" ? 2 : 1);
  auto note = ddSo().flag("notificationStatus");
  // Reminders count as on until the player has chosen, so an unset flag shows frame 1.
  if (auto btn = settingPage_->childAs<Clip>("notificationBtn")) btn->gotoFrame(!note || *note ? 1 : 2);
  if (auto btn = settingPage_->childAs<Clip>("calmMotionBtn"))
    btn->gotoFrame(access::calmMotion(ddSo(), services_) ? 1 : 2);
  // A button the artwork does not have is passed over, and the rest of the overlay still works.
  auto onTap = [this](const std::string& path, std::function<void()> fn) {
    if (auto b = settingPage_->childAs<Button>(path)) b->onTap = std::move(fn);
  };
  onTap("soundOnOff", [this] { changeSoundStatus(); });
  onTap("leaderBoard", [this] { showLeaderBoard(); });
  onTap("notificationBtn", [this] { toggleNotification(); });
  onTap("calmMotionBtn", [this] { toggleCalmMotion(); });
  onTap("blackArea", [this] { removeSettingPage(); });
  onTap("lobbyBtn", [this] {
    removeSettingPage();
    gotoLobby();
  });
  // Over the lobby there is nowhere to go back to, so the button is hidden and the menu's
  // background moved to fit.
  if (!showLobbyButton) {
    if (auto b = settingPage_->find("lobbyBtn")) b->visible = false;
    if (auto bg = settingPage_->find("menuBg")) bg->y = layout::kLobbyMenuY;
  }
}

void Main::removeSettingPage() {
  if (settingPage_) settingPage_->removeFromParent();
  // The null pointer is what lets openSettingPage open the overlay again and lets handleKeys pass
  // the key on to the screen beneath.
  settingPage_ = nullptr;
}

void Main::changeSoundStatus() {
  const bool turnOff = shared_.soundStatus == "on";
  shared_.soundStatus = turnOff ? "off" : "on";
  services_.sound->setVolume(turnOff ? 0 : 1);
  const int frame = turnOff ? 2 : 1;
  // A machine has a sound switch of its own and the overlay can lie over it, so both are set to
  // the same frame whichever was tapped.
  if (gameOnePage_)
    if (auto sw = gameOnePage_->view()->childAs<Clip>("soundOnOff")) sw->gotoFrame(frame);
  if (settingPage_)
    if (auto sw = settingPage_->childAs<Clip>("soundOnOff")) sw->gotoFrame(frame);
}

void Main::toggleNotification() {
  auto note = ddSo().flag("notificationStatus");
  // The first tap on an unset flag turns reminders off, since unset counts as on.
  const bool turnOff = !note || *note;
  ddSo().set("notificationStatus", !turnOff);
  ddSo().flush();
  if (settingPage_)
    if (auto btn = settingPage_->childAs<Clip>("notificationBtn")) btn->gotoFrame(turnOff ? 2 : 1);
  if (!services_.notifications) return;
  // Turning off also withdraws reminders already scheduled; the stored flag keeps
  // collectHourlyBonus from scheduling new ones.
  if (turnOff)
    services_.notifications->cancelAll();
  else
    services_.notifications->requestPermission();  // the player asks for reminders: the moment to ask
}

// The player's choice holds from now on, over the system's setting it may have followed so far.
void Main::toggleCalmMotion() {
  // Flips what is in force now, so the first tap has a visible effect even when the system's
  // setting was being followed.
  const bool calm = !access::calmMotion(ddSo(), services_);
  ddSo().set(access::kCalmMotionKey, calm);
  ddSo().flush();
  if (settingPage_)
    if (auto btn = settingPage_->childAs<Clip>("calmMotionBtn")) btn->gotoFrame(calm ? 1 : 2);
  if (gameOnePage_) gameOnePage_->calmChanged();
}

// ---- Services the machines call: video, toast, "No Credits" -------------------------------------

void Main::displayIncentivizedAd(double before, double after, const std::shared_ptr<MachineScreen>& m) {
  // Noted before the video is requested, so that double time knows which machine shows the
  // countdown when the ad manager reports.
  doubleTime_.videoAskedBy(m);
  if (adSelector_) adSelector_->showVideo(before, after);
}

void Main::showToast() {
  DisplayPtr toast = art_.makeOrEmpty("noVideoToast");
  toast->x = layout::kCentreX;
  toast->y = layout::kToastY;
  ctx_.place(toast);
  // The timer holds the toast itself, so each toast removes its own picture even if another has
  // been shown since.
  stage_.motion().after(2500, [toast] { toast->removeFromParent(); });
}

void Main::openMessageBox() {
  if (!services_.dialogs) return;
  // The message says a gift of whole thousands the short way ("10k").
  const std::string gift = catalogue::kGiftCredits % 1000 == 0 ? std::to_string(catalogue::kGiftCredits / 1000) + "k"
                                                               : formatNumber(catalogue::kGiftCredits);
  // The gift is counted when the player confirms, on the machine open at that moment; with no
  // machine nothing is counted.
  services_.dialogs->confirm("No Credits", "Heres a bonus " + gift + " credits", "Thank You", [this] {
    if (gameOnePage_) gameOnePage_->countWin(catalogue::kGiftCredits, CountFor::gift);
  });
}

// ---- Inspection ---------------------------------------------------------------------------------

void Main::inspect(Fields& f) const {
  // Main's fields and those of its parts go into one flat list, from which field finds them by
  // name, so a new name must not repeat one used by a part.
  f("whatsOpen", whatsOpen_)("soundStatus", shared_.soundStatus)("realHeight", shared_.realHeight);
  f("totalSpins", shared_.totalSpins)("doubleTimerActive", shared_.doubleTimerActive)("aspect", aspect_);
  f.computed("gameOnePage", [&] { return gameOnePage_ ? gameOnePage_->className() : std::string("unset"); });
  f("settingPage", settingPage_)("lobbyPage", lobbyPage())("splashPage", splashPage_);
  f.computed("adSelector", [&] { return std::string(adSelector_ ? "set" : "unset"); });
  f.computed("calmMotion", [&] {
    // services_.store points at profile_, so this reads the same choice that toggleCalmMotion
    // writes.
    return std::string(access::calmMotion(*services_.store, services_) ? "true" : "false");  // the system's too
  });
  hourly_.inspect(f);
  leaderboard_.inspect(f);
  doubleTime_.inspect(f);
  rating_.inspect(f);
  interstitials_.inspect(f);
  history_.inspect(f);
}

std::optional<std::string> Main::field(const std::string& name) const { return fieldOf(*this, name); }

}  // namespace vm
