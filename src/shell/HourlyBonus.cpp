#include "shell/HourlyBonus.h"

#include "machine/Ledger.h"
#include "shell/Layout.h"

namespace vm {

namespace {
constexpr int kDailyNotificationId = 1234;
constexpr double kHourlyBonus = 500;
constexpr std::int64_t kMinuteMs = 60 * 1000, kHourMs = 60 * kMinuteMs;

// Step of the bonus count-up by what is left to count.
double countStep(double left) {
  struct Row {
    double below, step;
  };
  static constexpr Row rows[] = {{100, 50},        {500, 100},         {1000, 250},         {2500, 500},
                                 {5000, 1000},     {10000, 2500},      {50000, 5000},       {100000, 10000},
                                 {1000000, 50000}, {10000000, 100000}, {100000000, 5000000}};
  for (const Row& r : rows)
    if (left < r.below) return r.step;
  return 10000000;
}

std::string twoDigits(long long v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// An hour from now, on the whole minute: the bonus is ready between 59 and 60 minutes later.
DateTime nextBonusMoment(const DateTime& now) {
  const std::int64_t next = now.ms + kHourMs;
  return DateTime{next - ((next % kMinuteMs) + kMinuteMs) % kMinuteMs};
}
}  // namespace

HourlyBonus::HourlyBonus(const ShellContext& ctx, std::function<void()> countedUp)
    : ctx_(ctx), countedUp_(std::move(countedUp)) {}

HourlyBonus::~HourlyBonus() {
  timerLeft_.cancel();
  if (countFrameHandler_) ctx_.motion().removeFrameHandler(countFrameHandler_);
}

std::shared_ptr<Clip> HourlyBonus::bonusClip() const {
  return lobby_ ? lobby_->childAs<Clip>("hourlyBonusMc") : nullptr;
}

void HourlyBonus::checkHourlyBonus(const DisplayPtr& lobby) {
  lobby_ = lobby;
  if (!ctx_.profile().dateTime("lastPlayed"))
    readyHourlyBonus();
  else
    calculateTimeLeft();
}

void HourlyBonus::readyHourlyBonus() {
  auto mc = bonusClip();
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
  ctx_.services.announce("Hourly bonus ready");
  bounceHourlyBonusMc();
}

void HourlyBonus::calculateTimeLeft() {
  if (auto mc = bonusClip()) mc->visible = false;
  ProfileStore& so = ctx_.profile();
  targetDate_ = so.dateTime("lastPlayed");
  // A clock set back, or a damaged profile, can put the ready moment years ahead. Nobody waits
  // longer than a collection made now would ask, and the shorter wait is kept for the next lobby.
  const DateTime latest = nextBonusMoment(ctx_.services.clock->now());
  if (targetDate_ && *targetDate_ > latest) {
    targetDate_ = latest;
    so.set("lastPlayed", latest);
    so.flush();
  }
  timerLeft_.cancel();  // one countdown for the app
  timerLeft_ = ctx_.motion().every(1000, [this] { timerLeftTick(); });
}

void HourlyBonus::timerLeftTick() {
  const std::int64_t leftMs = targetDate_ ? targetDate_->ms - ctx_.services.clock->now().ms : 0;
  if (leftMs > 0) {
    auto mc = bonusClip();
    if (!mc) return;
    mc->visible = true;
    mc->gotoFrame(1);
    if (auto collect = mc->find("collectBtn")) collect->visible = false;
    if (auto shown = mc->find("bonusTimeLeft")) shown->visible = true;
    // Whole minutes and whole seconds of what is left, its fraction included: 309.7 s reads 05 : 09.
    const long long whole = leftMs / 1000;
    if (auto t = mc->childAs<TextField>("bonusTimeLeft"))
      t->text = twoDigits(whole / 60) + " : " + twoDigits(whole % 60);
    return;
  }
  timerLeft_.cancel();
  readyHourlyBonus();
}

void HourlyBonus::bounceHourlyBonusMc() {
  auto mc = bonusClip();
  if (!mc || mc->currentFrame != 2) return;
  TweenOptions grow;
  grow.ease = ease::backOut;
  ctx_.motion().tween(mc, 500, {{Prop::ScaleX, 1.1}, {Prop::ScaleY, 1.1}}, grow);
  std::weak_ptr<Clip> weak = mc;
  ctx_.motion().after(1000, [this, weak] {
    auto c = weak.lock();
    if (!c) return;
    TweenOptions back;
    back.ease = ease::bounceOut;
    back.onComplete = [this, weak] {
      auto c2 = weak.lock();
      // A lobby that was taken away bounces no more.
      if (c2 && c2->onStage() && c2 == bonusClip()) bounceHourlyBonusMc();
    };
    ctx_.motion().tween(c, 500, {{Prop::ScaleX, 1}, {Prop::ScaleY, 1}}, back);
  });
}

void HourlyBonus::collectHourlyBonus() {
  auto mc = bonusClip();
  if (!mc || !mc->mouseEnabled) return;
  mc->mouseEnabled = false;
  bonusAmountWon_ += kHourlyBonus;
  // Due from the tap, written with the next moment in the same flush: a game killed during the
  // coin flight or the count-up pays what is left at its next start.
  Ledger ledger(ctx_.profile());
  if (hourlyDue_)
    ledger.setDue(hourlyDue_, static_cast<std::int64_t>(bonusAmountWon_));
  else
    hourlyDue_ = ledger.owe(static_cast<std::int64_t>(bonusAmountWon_), "hourly");
  mc->gotoFrame(1);
  if (auto collect = mc->childAs<Button>("collectBtn")) {
    collect->mouseEnabled = false;
    collect->visible = false;
  }
  createCoinAnimation(mc->x, mc->y);
  setTimeLeftForBonus();
  calculateTimeLeft();
  auto note = ctx_.profile().flag("notificationStatus");
  if (!note || *note) scheduleHoulyNotification();
}

void HourlyBonus::setTimeLeftForBonus() {
  ctx_.profile().set("lastPlayed", nextBonusMoment(ctx_.services.clock->now()));
  ctx_.profile().flush();
}

void HourlyBonus::scheduleHoulyNotification() {
  if (!ctx_.services.notifications) return;
  ctx_.services.notifications->schedule(kDailyNotificationId, DateTime{ctx_.services.clock->now().ms + kHourMs}, "day",
                                        "Velmora", "Hourly Bonus ready! Collect Now");
}

void HourlyBonus::onNotification(int) {
  // The reminder has done its work: end it and its daily repetition.
  if (ctx_.services.notifications) ctx_.services.notifications->cancel(kDailyNotificationId);
}

void HourlyBonus::createCoinAnimation(double x, double y) {
  // Coins fly from the bonus (x, y in the lobby, drawn around x = 0) to the credits display.
  const double startX = x + layout::kCentreX, startY = y;
  double creditsX = layout::kCentreX, creditsY = 0;
  if (lobby_)
    if (auto credits = lobby_->find("totalCredits")) {
      creditsX = credits->x + layout::kCentreX;
      creditsY = credits->y;
    }
  auto fired = std::make_shared<int>(0);
  auto ticker = std::make_shared<MotionHandle>();
  *ticker = ctx_.motion().every(100, [this, fired, ticker, startX, startY, creditsX, creditsY] {
    const int n = (*fired)++;
    if (n == 9) ticker->cancel();
    DisplayPtr coin = ctx_.art.makeOrEmpty("coinNew");
    coin->name = "coinNew" + std::to_string(n);
    coin->x = startX;
    coin->y = startY;
    ctx_.place(coin);
    Motion& motion = ctx_.motion();
    motion.tween(coin, 1000, {{Prop::Y, creditsY}, {Prop::ScaleX, 0.6}, {Prop::ScaleY, 0.6}});
    // The first leg swings out to half the display's canvas x (its lobby x + 480, already in
    // creditsX), the second lands on the display.
    motion.tween(coin, 500, {{Prop::X, creditsX / 2}});
    motion.after(550, [this, coin, n, creditsX] {
      TweenOptions land;
      land.onComplete = [this, n] { removeCoin(n); };
      ctx_.motion().tween(coin, 500, {{Prop::X, creditsX}}, land);
    });
  });
}

void HourlyBonus::removeCoin(int n) {
  if (auto coin = ctx_.root.child("coinNew" + std::to_string(n))) coin->removeFromParent();
  if (n == 9) coinAnimationFinished();
}

void HourlyBonus::coinAnimationFinished() {
  if (!bonusCountSound_) loopWin();
  if (!countFrameHandler_) countFrameHandler_ = ctx_.motion().addFrameHandler([this] { onEnterFrame(); });
}

void HourlyBonus::loopWin() {
  bonusCountSound_ = ctx_.services.sound->play("winCountSnd");
  std::weak_ptr<SoundChannel> weak = bonusCountSound_;
  bonusCountSound_->onEnd = [this, weak] {
    if (bonusCountSound_ && bonusCountSound_ == weak.lock()) loopWin();
  };
}

void HourlyBonus::onEnterFrame() {
  ProfileStore& so = ctx_.profile();
  if (bonusAmountWon_ >= 1) {
    const double step = countStep(bonusAmountWon_);
    Ledger ledger(so);
    bonusAmountWon_ -= step;
    // The step moves from due to the balance in one flush.
    ledger.setDue(hourlyDue_, static_cast<std::int64_t>(bonusAmountWon_));
    if (bonusAmountWon_ < 1) hourlyDue_ = 0;
    ledger.setBalance(ctx_.balance() + static_cast<std::int64_t>(step));  // the lobby's display follows
    if (onCredited) onCredited(static_cast<std::int64_t>(step));
    so.flush();
    return;
  }
  ctx_.motion().removeFrameHandler(countFrameHandler_);
  countFrameHandler_ = 0;
  stopWinSound();
  if (countedUp_) countedUp_();
}

void HourlyBonus::stopWinSound() {
  if (bonusCountSound_) {
    auto ch = std::move(bonusCountSound_);
    bonusCountSound_ = nullptr;
    ch->stop();
  }
  ctx_.services.sound->play("winEndSnd");
}

void HourlyBonus::inspect(Fields& f) const {
  f("bonusAmountWon", bonusAmountWon_);
  f.computed("targetDate", [&] { return targetDate_ ? targetDate_->iso() : std::string("unset"); });
}

}  // namespace vm
