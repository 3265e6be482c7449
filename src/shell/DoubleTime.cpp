#include "shell/DoubleTime.h"

#include "catalogue/gifts.h"
#include "platform/Text.h"

namespace vm {

namespace {
constexpr double kDoubleTimeSeconds = 60;
}

void DoubleTime::onVideoAdFinished(double value) {
  if (value != catalogue::kDoubleTimeGrant) return;
  shared_.doubleTimerActive = true;
  doubleTimeLeft_ = kDoubleTimeSeconds;
  if (lastMachinePlayed_) {
    if (auto p = lastMachinePlayed_->view()->find("timerDisp")) p->visible = true;
    if (auto p = lastMachinePlayed_->view()->find("buttonCont/videoBtn")) p->visible = false;
  }
  if (!doubleCountTimer_.running()) doubleCountTimer_ = ctx_.motion().every(1000, [this] { startCountDown(); });
}

void DoubleTime::startCountDown() {
  doubleTimeLeft_ = doubleTimeLeft_.value_or(0) - 1;
  shared_.doubleTimerActive = true;
  DisplayPtr view = lastMachinePlayed_ ? lastMachinePlayed_->view() : nullptr;
  if (view)
    if (auto t = view->childAs<TextField>("timerDisp/doubleTimeLeftText"))
      t->text = shortestDecimal(*doubleTimeLeft_) + " Sec";
  if (*doubleTimeLeft_ <= 0) {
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
