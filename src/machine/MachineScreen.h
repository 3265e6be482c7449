#pragma once
// A machine screen: one class for all nine machines (gameOne ... gameNine), which differ only in
// the rows of the catalogue tables they read. It runs the spin cycle (debit, reel scroll, stops,
// lights, fast spin, nudge), the outcome draw, the payout, the win count and the controls.
//
// Every timer and tween the screen starts holds the screen alive, so a spin or count under way when
// the player leaves for the lobby still runs to its end and is credited.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/machines.h"
#include "machine/Bet.h"
#include "machine/CreditCount.h"
#include "machine/InfoPopup.h"
#include "machine/MachineHost.h"
#include "machine/Payout.h"
#include "machine/Progression.h"
#include "platform/Inspect.h"
#include "platform/art/ArtLibrary.h"

namespace vm {

class MachineScreen : public BonusHost, public std::enable_shared_from_this<MachineScreen> {
 public:
  // machine: 1..9. The screen is built from the machine's clip and waits to be placed on the stage.
  static std::shared_ptr<MachineScreen> create(int machine, MachineHost& host, const ArtLibrary& art);

  const catalogue::MachineTable& table() const { return *table_; }
  const std::string& className() const { return view_->className; }
  DisplayPtr view() const { return view_; }

  // ---- Spin cycle ----
  void moveReel();
  void spinReel(int reel);
  void finishSpin(int reel);
  void startFastSpin();
  void checkNudge(double numOne, double numTwo, double numThree);
  // The spin's whole outcome, drawn as its bet is taken: the two force numbers, each reel's stop,
  // the nudge and the win they pay with the modifiers in force.
  void drawForceNumbers();
  void drawOutcome();

  // ---- Payout and count ----
  void checkPayout(double s1, double s2, double s3);
  // Double time and a won pick, as they stand now: what a spin's win is multiplied by.
  PayoutModifiers modifiersNow() const;
  void beepSymbol(const std::optional<std::array<double, 3>>& classNumbers = std::nullopt);
  void animateFull();
  void replayWin();
  // due: the credit's entry among the credits due when it was written down before (0: the count
  // writes it down itself).
  void countWin(std::int64_t amount, CountFor source, int due = 0);
  // The stored balance, shown on the screen's credit display.
  void showBalance();

  // ---- Controls ----
  void alterBet();
  void maxAndSpin();
  void disableButton();
  void enableButton();
  void disableAutoSpin();
  void alterLayout(const std::string& which);
  void resizeLayout();

  void showVideo();

  // ---- Information ----
  // The back key closes an open information pop-up before it leaves the machine: true when it did.
  bool closeInfo() { return info_->close(); }
  const InfoPopup& info() const { return *info_; }

  // ---- Diamonds and levels ----
  void updateDiamond();
  void updateLevel(bool animate);
  void openLevelUpMsg();
  void closeLevelUpMsg(const DisplayPtr& msg);

  // ---- Spin streak and multiplier pick ----
  void checkSpinStreak();
  void openMultiplier();
  void removeCongo(const DisplayPtr& page);

  // ---- Bonus wheel and double or nothing ----
  void activateSpinWheel();
  void wheelSpun(int multiple) override;
  void removeSpinWheel() override;
  void collectSpinPrize();
  void openDonGame();
  void cardGameDecided(std::int64_t won) override;
  void closeDonGame(std::int64_t amount) override;

  // The player leaves for the lobby: whatever is due on this screen is paid (an open card game
  // with no pick returns its stake, a spun wheel and an open level-up message pay their prize).
  // Counts and a picked card game still run to their end on their own timers.
  void leave();
  bool left() const { return left_; }
  // True while a count's end runs (for observers of the balance, such as the random-play test).
  bool countEnding() const { return countEnding_; }
  // The player turned calm motion on or off: the endless decoration follows at once; every other
  // animation follows from its next start.
  void calmChanged();

  // BonusHost
  Motion& motion() override;
  const Services& bonusServices() const override { return prnt_->services(); }

  // The fields the scenario files read, listed once; field() looks one up by name.
  void inspect(Fields& f) const;
  std::optional<std::string> field(const std::string& name) const;

  // ---- What the screen holds, for the front ends and the tests ----
  long long bet() const { return bet_.money(); }
  std::int64_t win() const { return winMoney; }          // the amount of the latest count started
  std::int64_t counted() const { return winMoneyAnim; }  // where the counts have got to
  std::optional<double> stop(int reel) const { return reel == 1 ? num1 : reel == 2 ? num2 : num3; }
  int countsEnded() const { return totalSpin; }
  std::optional<double> pendingMultiplier() const {
    return singleMultiplier ? std::optional<double>(singleMultiplierVal) : std::nullopt;
  }
  std::int64_t wheelPrizeAmount() const { return spinPrize; }
  const DisplayPtr& levelUpMessage() const { return levelUpMsgPage; }
  const DisplayPtr& multiplierPick() const { return miniGamePage; }
  const DisplayPtr& multiplierWon() const { return congoPage; }
  const std::shared_ptr<BonusPage>& wheel() const { return spinWheelPage; }
  const DisplayPtr& wheelPrize() const { return spinPopUpPage; }
  const std::shared_ptr<BonusPage>& cardGame() const { return DONGamePage; }

  // A wheel a spin won and that was never spun (the game was killed first): the screen opens with
  // it up, at the bet that won it.
  void offerWheel(long long bet, int row);

 private:
  // ---- Fields (their names are the game's own; inspect() lists them for the scenarios) ----
  Bet bet_;  // betMoney, betId, betArray
  std::optional<double> num1, num2, num3;
  int oddRandom = 0, oddWinRandom = 0;
  std::int64_t winMoney = 0, winMoneyAnim = 0;
  double nudgeDelay = 0;
  double aspect = 0;
  int totalSpin = 0;
  bool singleMultiplier = false;
  double singleMultiplierVal = 0;
  LevelBar levelBar_;  // diamondRequired
  bool shouldOpenLevelUpPage = false;
  DisplayPtr levelUpMsgPage;
  DisplayPtr miniGamePage;
  DisplayPtr congoPage;
  std::shared_ptr<BonusPage> spinWheelPage;
  DisplayPtr spinPopUpPage;
  std::int64_t spinPrize = 0;
  std::shared_ptr<BonusPage> DONGamePage;

  MachineScreen(int machine, MachineHost& host, const ArtLibrary& art);
  void meOnStage();
  void tickCount(const std::shared_ptr<Count>& count);
  void countOver(const std::shared_ptr<Count>& count);
  // The spin, bet-one and max-bet buttons come back only once nothing holds them: a spin until its
  // own count ends, an open wheel until its prize's count ends, a level reward until its count ends.
  void releaseButtons();
  // The spin's record: what its count or its wheel's count paid, in the flush that credits it.
  void recordCount(const Count& count);
  bool buttonsHeld() const { return spinHeld_ || wheelHeld_ || rewardCounts_ > 0 || DONGamePage != nullptr; }
  void payLevelReward(std::int64_t reward, int due, bool fromMessage);
  void setCountDue(Count& count, std::int64_t amount);
  // What a credit due (its id in `due`, 0 for none yet) now owes; 0 settles it.
  void setCountDueOf(int& due, std::int64_t amount, CountFor source);
  bool calm() const;  // calm motion is on (platform/access/Calm.h)
  void startDecoration();
  void celebrateBigWin(std::int64_t amount);
  void bigWinShown(std::int64_t amount);  // its count has ended: the final amount, then it fades
  void endBigWin();
  void plainLevelDisplay(bool animate, const LevelBar::Shown& shown);
  void levelUpDisplay(bool animate);
  void fillLevelBar(double share, bool animate);
  DisplayPtr popUp(const std::string& clip);  // a new pop-up on top of the screen
  std::int64_t balance() const;
  void setBalance(std::int64_t b);
  void credit(std::int64_t amount);                // added to the stored balance at once
  DisplayPtr part(const std::string& path) const;  // a named part, or null when the art lacks it
  template <class T>
  std::shared_ptr<T> partAs(const std::string& path) const {
    return std::dynamic_pointer_cast<T>(part(path));
  }
  void onTap(const DisplayPtr& root, const std::string& path, std::function<void(MachineScreen&)> fn);
  void setText(const std::string& path, const std::string& text);
  void setVisible(const std::string& path, bool v);
  DisplayPtr reel(int r) const;
  void placePage(const DisplayPtr& page);  // a bonus page on top, its tall-display stretch undone

  const catalogue::MachineTable* table_;
  MachineHost* prnt_;
  ScreenFit fit_;
  const ArtLibrary& art_;
  DisplayPtr view_;
  MotionHandle reelSpinTime_[3];
  ChannelPtr spinSound_;
  ChannelPtr winCountChannel_;
  std::shared_ptr<Count> winMoneyCount_;  // the count that last set winMoney
  std::shared_ptr<Count> donStakeCount_;  // the count an open card game took its stake from
  int donDue_ = 0;                        // the open card game's stake, then its prize, while due
  int wheelDue_ = 0;                      // the spun wheel's prize while due
  struct OpenReward {
    DisplayPtr msg;
    int due;
    std::int64_t amount;
  };
  std::vector<OpenReward> openRewards_;  // level-up messages shown and not yet closed
  DisplayPtr bigWin_;                    // the big-win celebration over the reels
  std::weak_ptr<Count> bigWinCount_;     // the count it shows
  bool spinHeld_ = false;
  bool wheelHeld_ = false;
  int rewardCounts_ = 0;
  bool left_ = false;
  bool countEnding_ = false;
  std::optional<CountFor> lastCountFor_;  // what the latest count end paid for
  std::shared_ptr<InfoPopup> info_;       // the pay table and the history
  int spinRecord_ = 0;                    // the latest spin's row in the spin history
  std::int64_t spinMultiplier_ = 1;       // what double time and a multiplier pick made of its win
  std::array<double, 3> drawn_{};         // the latest spin's stops as drawn, before the nudge
  std::array<double, 3> spinRest_{};      // where they rest, after the nudge
  SpinWin spinWin_;                       // what they pay
  bool spinPending_ = false;              // drawn and not yet paid
  int spinDue_ = 0;                       // the spin's win among the credits due, until its count starts
  int donRecord_ = 0;                     // the spin whose win the open card game plays for
  // The 100x picture's scale as drawn, before any pulse.
  std::optional<std::pair<double, double>> decorationScale_;
};

}  // namespace vm
