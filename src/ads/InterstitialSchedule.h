#pragma once
// When an interstitial is requested or shown. Screens only report the moments of the game that
// may call for one; every decision, and the counters that space the ads out, live here.
//
//   moment                               interstitial
//   start-up                             request (the ad manager does it, once its account is drawn)
//   lobby built                          request
//   machine opened                       show (a new screen's counters start again from 0)
//   level-up message opened              request
//   level-up message closed              show on every 2nd close on one machine screen
//   bonus wheel opened                   request
//   wheel prize collected                show on every 2nd prize on one machine screen
//   card game or multiplier pick opened  request
//   card game or multiplier pick closed  show
//   leaderboard closed                   request, then show, in turn over the whole run
//   an interstitial dismissed            request (the ad manager does it)
#include "ads/AdManager.h"
#include "platform/Inspect.h"

namespace vm {

class InterstitialSchedule {
 public:
  // Nothing is asked before the ad manager exists (it is made at start-up, after the splash).
  void attach(AdManager* ads) { ads_ = ads; }

  void lobbyBuilt() { request(); }
  void machineOpened();
  void levelUpOpened() { request(); }
  void levelUpClosed();
  void wheelOpened() { request(); }
  void wheelPrizeCollected();
  void bonusGameOpened() { request(); }
  void bonusGameClosed() { show(); }
  void leaderboardClosed();

  // lvlCloseNumber and spinCloseNumber (of the machine screen last opened), leaderAds.
  void inspect(Fields& f) const;

 private:
  void request();
  void show();

  AdManager* ads_ = nullptr;
  int lvlCloseNumber_ = 0;   // level-up messages closed on this machine screen since the last show
  int spinCloseNumber_ = 0;  // wheel prizes collected on this machine screen since the last show
  bool leaderAds_ = false;   // the next leaderboard close shows rather than requests
};

}  // namespace vm
