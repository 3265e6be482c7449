#pragma once
// The application object: start-up and the profile defaults, the screen stack (splash, lobby,
// machine, settings overlay), the back key, and the services every machine calls back through its
// `prnt` reference. The rules around the machines live in their own units, which Main owns and
// delegates to: Lobby, HourlyBonus, Leaderboard, DoubleTime, RatingPrompt, and the ads'
// InterstitialSchedule.
#include <memory>
#include <optional>
#include <string>

#include "ads/AdManager.h"
#include "ads/InterstitialSchedule.h"
#include "machine/MachineHost.h"
#include "machine/MachineScreen.h"
#include "platform/Inspect.h"
#include "platform/art/ArtLibrary.h"
#include "platform/services/Services.h"
#include "platform/stage/Stage.h"
#include "shell/DoubleTime.h"
#include "shell/HourlyBonus.h"
#include "shell/Leaderboard.h"
#include "shell/Lobby.h"
#include "shell/Profile.h"
#include "shell/RatingPrompt.h"
#include "shell/ShellContext.h"

namespace vm {

class Main : public MachineHost, public ShellEvents, public AdHost {
 public:
  // Construction: subscribes to the lifecycle and the device's optional services. Nothing is shown
  // until the object is placed on the stage (`meOnStage`).
  Main(Stage& stage, const ArtLibrary& art, Services services);
  ~Main() override;
  Main(const Main&) = delete;
  Main& operator=(const Main&) = delete;

  // The app's root display object; putting it on the stage runs meOnStage.
  DisplayPtr view() const { return view_; }

  void handleActivate();
  void handleDeactivate();
  void handleKeys(Key key);

  // Screen flow.
  void addSplashScreen();
  void addLobby();
  void updateLevel();
  void gotoLobby();
  void openGame(int machine);  // 1 gameOne ... 9 gameNine
  void removeSettingPage();
  void toggleNotification();
  void toggleCalmMotion();

  // Shows the stored balance on the lobby's totalCredits and on the credit display of a machine
  // on the stage. The lobby's display also follows every write of the balance by itself.
  void refreshCredits();

  // The screens and units, for the front ends and the tests.
  const std::shared_ptr<MachineScreen>& gameOnePage() const { return gameOnePage_; }
  DisplayPtr lobbyPage() const { return lobby_ ? lobby_->page() : nullptr; }
  const DisplayPtr& settingPage() const { return settingPage_; }
  const HourlyBonus& hourlyBonus() const { return hourly_; }
  HourlyBonus& hourlyBonus() { return hourly_; }
  const RatingPrompt& ratingPrompt() const { return rating_; }
  const AdManager* adSelector() const { return adSelector_.get(); }
  Leaderboard& leaderboard() { return leaderboard_; }

  // MachineHost
  ProfileStore& ddSo() override { return *services_.store; }
  const Services& services() const override { return services_; }
  Stage& stage() override { return stage_; }
  ShellShared& shared() override { return shared_; }
  ScreenFit screenFit() const override;
  InterstitialSchedule& interstitials() override { return interstitials_; }
  const InterstitialSchedule& interstitials() const override { return interstitials_; }
  ShellEvents& events() override { return *this; }
  SpinHistory& history() override { return history_; }

  // ShellEvents
  void openSettingPage(bool showLobbyButton) override;
  void changeSoundStatus() override;
  void showLeaderBoard() override { leaderboard_.showLeaderBoard(); }
  void displayIncentivizedAd(double before, double after, const std::shared_ptr<MachineScreen>& m) override;
  void openMessageBox() override;
  void openRatePage() override { rating_.openRatePage(); }

  // AdHost
  void onVideoAdFinished(double value) override { doubleTime_.onVideoAdFinished(value); }
  void showToast() override;

  // The fields the scenario files read, listed once; field() looks one up by name.
  void inspect(Fields& f) const;
  std::optional<std::string> field(const std::string& name) const;

 private:
  void meOnStage();
  void tellStoreNotice(const StoreNotice& notice);
  void payCreditsDue();
  // A spin the last run was killed in is completed as it would have ended: its row, its diamonds
  // and a level they complete (its win is among the credits due). Returns the damaged records set
  // aside.
  int completeSpinInProgress();
  // The first balance, or a new one for a player left with nothing, as a credit from outside play.
  void giveStartingBalance();
  // A wheel a spin won and nobody spun: its machine opens with the wheel up.
  void offerWheelOwed();

  bool wheelOffered_ = false;  // the first lobby of a run offers a wheel owed
  Stage& stage_;
  const ArtLibrary& art_;
  Services services_;
  Profile profile_;  // services_.store: every reader of the profile sees the checked values
  ShellShared shared_;
  DisplayPtr view_;
  ShellContext ctx_;

  std::string whatsOpen_;  // "lobby" or "machine": what the back key leaves
  double aspect_ = 0;
  DisplayPtr splashPage_, settingPage_;
  std::unique_ptr<Lobby> lobby_;
  std::shared_ptr<MachineScreen> gameOnePage_;  // the machine last opened
  std::unique_ptr<AdManager> adSelector_;
  InterstitialSchedule interstitials_;
  HourlyBonus hourly_;
  Leaderboard leaderboard_;
  DoubleTime doubleTime_;
  RatingPrompt rating_;
  SpinHistory history_;  // its session totals are this run's
};

}  // namespace vm
