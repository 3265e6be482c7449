#pragma once
// The application object: start-up, the player profile, the screen stack, the back key and the
// services every screen calls back through its `prnt` reference.
#include <memory>
#include <optional>
#include <string>

#include "ads/AdManager.h"
#include "machine/MachineHost.h"
#include "machine/MachineScreen.h"
#include "platform/art/ArtLibrary.h"
#include "platform/services/Services.h"
#include "platform/stage/Stage.h"
#include "shell/Profile.h"

namespace vm {

class Main : public MachineHost, public AdHost {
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
  void openGame(int machine);  // openGameOne ... openGameNine by machine number
  void openGameOne() { openGame(1); }
  void openGameTwo() { openGame(2); }
  void openGameThree() { openGame(3); }
  void openGameFour() { openGame(4); }
  void openGameFive() { openGame(5); }
  void openGameSix() { openGame(6); }
  void openGameSeven() { openGame(7); }
  void openGameEight() { openGame(8); }
  void openGameNine() { openGame(9); }
  void removeSettingPage();
  void toggleNotification();

  // Hourly bonus.
  void checkHourlyBonus();
  void calculateTimeLeft();
  void bounceHourlyBonusMc();
  void collectHourlyBonus();
  void setTimeLeftForBonus();
  void scheduleHoulyNotification();
  void createCoinAnimation(double x, double y);
  void removeCoin(int n);
  void coinAnimationFinished();
  void onEnterFrame();

  // Shows the stored balance on the lobby's totalCredits and on the credit display of a machine
  // on the stage. Main calls it when its hourly count-up ends; the lobby's display also follows
  // every write of the balance by itself. Call it wherever a count that changed the balance ends
  // behind a screen that did not count it.
  void refreshCredits();

  // Leaderboard.
  void removeLeaderBoard();
  void submitScore();

  // Rating prompt.
  void handleRate(const std::string& button);

  // Rewarded double time.
  void startCountDown();

  // MachineHost
  ProfileStore& ddSo() override { return *services_.store; }
  const Services& services() const override { return services_; }
  Stage& stage() override { return stage_; }
  ShellShared& shared() override { return shared_; }
  void openSettingPage(bool showLobbyButton) override;
  void changeSoundStatus() override;
  void showLeaderBoard() override;
  void loadInterAds() override;
  void showInterAds() override;
  void adForMini(bool show) override;
  void displayIncentivizedAd(double before, double after, const std::shared_ptr<MachineScreen>& m) override;
  void openMessageBox() override;
  void openRatePage() override;

  // AdHost
  void onVideoAdFinished(double value) override;
  void showToast() override;

  // A field by its name, as the scenario files read it.
  std::optional<std::string> field(const std::string& name) const;

  std::string whatsOpen;
  double aspect = 0;
  bool leaderBoardOn = false;
  bool leaderAds = false;
  std::shared_ptr<MachineScreen> gameOnePage;
  std::shared_ptr<MachineScreen> lastMachinePlayed;
  DisplayPtr lobbyPage, splashPage, settingPage, ratePopUpPage, leaderClose, closeButtonMc;
  std::unique_ptr<AdManager> adSelector;
  std::optional<double> doubleTimeLeft;
  double bonusAmountWon = 0;
  std::optional<DateTime> targetDate;

 private:
  void meOnStage();
  void onNotification(int id);
  void timerLeftTick();
  void readyHourlyBonus();
  void loopWin();
  void stopWinSound();
  void place(const DisplayPtr& screen);  // on top of everything shown
  void showLobbyCredits();
  void showBalance(const DisplayPtr& screen, const std::string& path);  // the stored balance, formatted
  void tellStoreNotice(const StoreNotice& notice);
  std::string deviceKey();

  Stage& stage_;
  const ArtLibrary& art_;
  Services services_;
  Profile profile_;  // services_.store: every reader of the profile sees the checked values
  ShellShared shared_;
  DisplayPtr view_;
  MotionHandle doubleCountTimer_;
  MotionHandle timerLeft_;
  ChannelPtr bonusCountSound_;
  int countFrameHandler_ = 0;
};

}  // namespace vm
