/*
 * Passes ad requests to the ads service and turns its events into calls on the host. meOnStage has
 * to run first, as it draws the account whose identifiers later requests use and sets the video
 * handlers. A dismissed interstitial or closed video leads to the next request. Without a service
 * the ad calls do nothing, except that showVideo still shows the toast.
 */
#include "ads/AdManager.h"

#include "platform/Text.h"

namespace vm {

AdManager::AdManager(AdHost& host, Ads* ads, Random& random, AdAccount orvik, AdAccount tamsel)
    : prntMain_(host), ads_(ads), random_(random), orvik_(std::move(orvik)), tamsel_(std::move(tamsel)) {}

// The handlers capture this, so they are cleared before the manager goes; the service is only
// borrowed.
AdManager::~AdManager() {
  if (!ads_) return;
  ads_->onInterstitialDismissed = nullptr;
  ads_->onVideoStarted = nullptr;
  ads_->onVideoReward = nullptr;
  ads_->onVideoClosed = nullptr;
}

void AdManager::meOnStage() {
  // Each account is drawn half the time, anew at every start.
  selectedPerson = random_.next() * 10 > 5 ? "orvik" : "tamsel";
  if (!ads_) return;
  ads_->init(account().banner);
  loadAdmobVideo();
  ads_->onVideoStarted = [this] { onRewardedVideoStarted(); };
  ads_->onVideoReward = [this] { onRewardedVideoRewarded(); };
  ads_->onVideoClosed = [this] { onRewardedVideoClosed(); };
  loadInterAds();
  loadAdmobVideo();
}

void AdManager::loadInterAds() {
  if (ads_) ads_->loadInterstitial(account().inter);
}

void AdManager::showInterAds() {
  if (!ads_) return;
  // One handler, however many interstitials were shown before: each dismissal runs it once.
  ads_->onInterstitialDismissed = [this] { onInterDismissed(); };
  if (ads_->interstitialReady()) ads_->showInterstitial();
}

void AdManager::onInterDismissed() { loadInterAds(); }

void AdManager::loadAdmobVideo() {
  if (ads_) ads_->loadVideo(account().video);
}

void AdManager::showVideo(double before, double after) {
  valueBeforeView = before;
  valueAfterView = after;
  if (ads_ && ads_->videoReady()) {
    ads_->showVideo();
    return;
  }
  // No video is ready, so one is requested for a later try and onVideoAdFinished is not called
  // from here.
  loadAdmobVideo();
  prntMain_.showToast();
}

void AdManager::onRewardedVideoStarted() { admobRewarded = false; }
void AdManager::onRewardedVideoRewarded() { admobRewarded = true; }

void AdManager::onRewardedVideoClosed() {
  loadAdmobVideo();
  // After showVideo(100, 150), a close reports 150 if the reward event came since the start,
  // otherwise 100.
  prntMain_.onVideoAdFinished(admobRewarded ? valueAfterView : valueBeforeView);
}

void AdManager::inspect(Fields& f) const {
  f("selectedPerson", selectedPerson)("valueBeforeView", valueBeforeView)("valueAfterView", valueAfterView);
  f("admobRewarded", admobRewarded);
}

std::optional<std::string> AdManager::field(const std::string& name) const { return fieldOf(*this, name); }

}  // namespace vm
