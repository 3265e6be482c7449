/*
 * Turns moments reported by the screens into requests and shows on the ad manager, and does
 * nothing with them until one is attached.
 */
#include "ads/InterstitialSchedule.h"

namespace vm {

void InterstitialSchedule::request() {
  if (ads_) ads_->loadInterAds();
}

void InterstitialSchedule::show() {
  if (ads_) ads_->showInterAds();
}

void InterstitialSchedule::machineOpened() {
  lvlCloseNumber_ = 0;
  spinCloseNumber_ = 0;
  show();
}

void InterstitialSchedule::levelUpClosed() {
  // The first close leaves the counter at 1 and returns; the second reaches 2, resets it and
  // shows.
  if (++lvlCloseNumber_ < 2) return;
  lvlCloseNumber_ = 0;
  show();
}

void InterstitialSchedule::wheelPrizeCollected() {
  if (++spinCloseNumber_ < 2) return;
  spinCloseNumber_ = 0;
  show();
}

void InterstitialSchedule::leaderboardClosed() {
  if (leaderAds_)
    show();
  else
    request();
  leaderAds_ = !leaderAds_;
}

void InterstitialSchedule::inspect(Fields& f) const {
  f("lvlCloseNumber", lvlCloseNumber_)("spinCloseNumber", spinCloseNumber_)("leaderAds", leaderAds_);
}

}  // namespace vm
