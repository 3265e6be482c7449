#pragma once
// The hourly bonus of 500 credits, collected in the lobby: the countdown to the next one, the
// bounce of the ready bonus, the coin flight to the credits, the count-up into the balance (one
// step a frame) and the daily reminder. The one credit that is not counted on a machine.
#include <functional>
#include <optional>

#include "platform/Inspect.h"
#include "shell/ShellContext.h"

namespace vm {

class HourlyBonus {
 public:
  // countedUp runs when a count-up has put the whole bonus into the balance.
  HourlyBonus(const ShellContext& ctx, std::function<void()> countedUp);
  ~HourlyBonus();
  HourlyBonus(const HourlyBonus&) = delete;
  HourlyBonus& operator=(const HourlyBonus&) = delete;

  // Each step of the count-up, in the flush that puts it in the balance (for the spin history's
  // totals of what came from outside play).
  std::function<void(std::int64_t)> onCredited;

  // A new lobby shows the bonus: ready at once when none was ever collected, else the countdown.
  void checkHourlyBonus(const DisplayPtr& lobby);
  void calculateTimeLeft();
  void bounceHourlyBonusMc();
  void collectHourlyBonus();
  void setTimeLeftForBonus();
  void scheduleHoulyNotification();
  void createCoinAnimation(double x, double y);
  void removeCoin(int n);
  void coinAnimationFinished();
  void onEnterFrame();
  // A local notification arrived (or the app was opened from one).
  void onNotification(int id);

  // Still to count into the balance.
  double bonusAmountWon() const { return bonusAmountWon_; }
  void inspect(Fields& f) const;  // bonusAmountWon, targetDate

 private:
  void readyHourlyBonus();
  void timerLeftTick();
  void loopWin();
  void stopWinSound();
  std::shared_ptr<Clip> bonusClip() const;

  const ShellContext& ctx_;
  std::function<void()> countedUp_;
  DisplayPtr lobby_;  // the lobby page last built
  double bonusAmountWon_ = 0;
  int hourlyDue_ = 0;  // its entry among the credits due while some is left to count
  std::optional<DateTime> targetDate_;
  MotionHandle timerLeft_;
  ChannelPtr bonusCountSound_;
  int countFrameHandler_ = 0;
};

}  // namespace vm
