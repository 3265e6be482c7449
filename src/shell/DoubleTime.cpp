/*
 * Runs the timed bonus that a finished video ad grants. The grant raises a shared flag, sets the
 * seconds left and starts a one-second timer; each tick updates the last played machine's display,
 * and the tick that reaches zero lowers the flag and cancels the timer.
 */
#include "shell/DoubleTime.h"

#include "catalogue/gifts.h"
#include "platform/Text.h"

namespace vm {

namespace {
constexpr double kDoubleTimeSeconds = 60;
}

void DoubleTime::onVideoAdFinished(double value) {
  // Other ad rewards arrive here too and are told apart by their value alone.
  if (value != catalogue::kDoubleTimeGrant) return;
  shared_.doubleTimerActive = true;
  doubleTimeLeft_ = kDoubleTimeSeconds;
  ctx_.services.announce("Double time, " + shortestDecimal(kDoubleTimeSeconds) + " seconds");
  if (lastMachinePlayed_) {
    if (auto p = lastMachinePlayed_->view()->find("timerDisp")) p->visible = true;
    if (auto p = lastMachinePlayed_->view()->find("buttonCont/videoBtn")) p->visible = false;
  }
  // A second grant during the countdown resets it to 60 but keeps the running timer, so seconds
  // are never counted twice.
  if (!doubleCountTimer_.running()) doubleCountTimer_ = ctx_.motion().every(1000, [this] { startCountDown(); });
}

void DoubleTime::startCountDown() {
  // The first tick shows 59, and the sixtieth reaches 0 and ends the bonus.
  doubleTimeLeft_ = doubleTimeLeft_.value_or(0) - 1;
  shared_.doubleTimerActive = true;
  // Looked up on every tick, so the display follows a change of machine; with no machine the
  // countdown still runs.
  DisplayPtr view = lastMachinePlayed_ ? lastMachinePlayed_->view() : nullptr;
  if (view)
    if (auto t = view->childAs<TextField>("timerDisp/doubleTimeLeftText"))
      t->text = shortestDecimal(*doubleTimeLeft_) + " Sec";
  // Said now and then, not every second: a screen reader has other things to say.
  if (*doubleTimeLeft_ == 30 || *doubleTimeLeft_ == 10)
    ctx_.services.announce("Double time, " + shortestDecimal(*doubleTimeLeft_) + " seconds left");
  if (*doubleTimeLeft_ <= 0) {
    ctx_.services.announce("Double time over");
    if (view) {
      if (auto p = view->find("timerDisp")) p->visible = false;
      if (auto p = view->find("buttonCont/videoBtn")) p->visible = true;
    }
    shared_.doubleTimerActive = false;
    doubleCountTimer_.cancel();
  }
}

void DoubleTime::inspect(Fields& f) const {
  f("doubleTimeLeft", doubleTimeLeft_);
  f.computed("lastMachinePlayed",
             [&] { return lastMachinePlayed_ ? lastMachinePlayed_->className() : std::string("unset"); });
}

}  // namespace vm
