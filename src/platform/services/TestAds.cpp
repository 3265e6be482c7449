/*
 * Simulates ads with timers on the stage's motion clock and a card added to the stage's root. A
 * load sets a ready flag after a delay; a show spends that flag, builds the card and starts the
 * timer that drives it. Both kinds of ad share card_ and ticker_, so a show is ignored while a
 * card is up. Closing runs the close button's handler, which removes the card before telling the
 * game.
 */
#include "platform/services/TestAds.h"

#include <cstdint>
#include <memory>

namespace vm {

void TestAds::loadInterstitial(const std::string&) {
  if (interReady_ || interLoading_) return;
  interLoading_ = true;
  stage_.motion().after(1000, [this] {
    interLoading_ = false;
    interReady_ = true;
    if (onLoaded) onLoaded(false);
  });
}

void TestAds::loadVideo(const std::string&) {
  if (videoReady_ || videoLoading_) return;
  videoLoading_ = true;
  stage_.motion().after(1200, [this] {
    videoLoading_ = false;
    videoReady_ = true;
    if (onLoaded) onLoaded(true);
  });
}

namespace {
std::shared_ptr<TextField> label(const std::string& name, double y, double h, double size, std::uint32_t color,
                                 const std::string& text) {
  auto t = std::make_shared<TextField>();
  t->name = name;
  t->x = 60;
  t->y = y;
  t->bounds = Rect{0, 0, 840, h};
  t->size = size;
  t->color = color;
  t->align = "center";
  t->bold = true;
  t->text = text;
  return t;
}
}  // namespace

DisplayPtr TestAds::makeCard(const std::string& title, const std::string& note) {
  auto card = std::make_shared<DisplayObject>();
  card->name = "testAd";
  card->className = "testAd";
  // A button over the whole canvas that does nothing keeps taps away from the game.
  auto blocker = std::make_shared<Button>();
  blocker->name = "blocker";
  blocker->bounds = Rect{-2000, -2000, 6000, 6000};
  blocker->frames = {Frame{"", "ads/testBackdrop"}};
  blocker->onTap = [] {};
  // Added first so that it lies beneath the close button: hitTest prefers the topmost art, and a
  // blocker added later would swallow the tap that closes the card.
  card->addChild(blocker);
  // A full-screen card, as a real ad is: down to the display's bottom edge, whatever its shape.
  const double canvasHeight = stage_.deviceWidth() > 0 ? 960.0 * stage_.deviceHeight() / stage_.deviceWidth() : 0;
  auto panel = std::make_shared<Clip>(Kind::Sprite);
  panel->name = "panel";
  // A 1080 x 2400 display gives 960 * 2400 / 1080, about 2133 units; 1080 x 1920 gives about 1707,
  // which is raised to 1708.
  panel->bounds = Rect{0, 0, 960, canvasHeight > 1708 ? canvasHeight : 1708};
  panel->frames = {Frame{"", "ads/testCard"}};
  card->addChild(panel);
  card->addChild(label("title", 980, 120, 96, 0xffffff, title));
  card->addChild(label("note", 1110, 80, 40, 0xffe08a, note));
  card->addChild(label("countdown", 1200, 160, 120, 0xffffff, ""));
  auto close = std::make_shared<Button>();
  close->name = "closeBtn";
  close->x = 820;
  close->y = 20;
  close->bounds = Rect{0, 0, 120, 120};
  close->frames = {Frame{"", "buttons/close"}};
  // While hidden it is passed over by hitTest and refused by dismiss; each show method decides
  // when it appears.
  close->visible = false;
  card->addChild(close);
  stage_.root()->addChild(card);
  return card;
}

void TestAds::dismiss() {
  if (!card_) return;
  // This local pointer keeps the button and its running handler alive while closeCard drops card_.
  auto close = std::static_pointer_cast<Button>(card_->child("closeBtn"));
  if (close && close->visible && close->onTap) close->onTap();
}

void TestAds::closeCard() {
  // Without this, a video skipped midway would keep counting and still pay its reward.
  ticker_.cancel();
  if (card_) card_->removeFromParent();
  card_ = nullptr;
}

void TestAds::showInterstitial() {
  if (!interReady_ || card_) return;
  interReady_ = false;
  card_ = makeCard("Test ad", "You can close this ad in a moment");
  auto close = std::static_pointer_cast<Button>(card_->child("closeBtn"));
  auto note = std::static_pointer_cast<TextField>(card_->child("note"));
  close->onTap = [this] {
    // The card goes first so that the callback can show another ad at once; with card_ still set,
    // that show would return early.
    closeCard();
    if (onInterstitialDismissed) onInterstitialDismissed();
  };
  ticker_ = stage_.motion().after(2000, [close, note] {
    close->visible = true;
    note->text = "Tap \u00d7 to close this ad";
  });
}

void TestAds::showVideo() {
  if (!videoReady_ || card_) return;
  videoReady_ = false;
  card_ = makeCard("Test video ad", "Reward when the count ends - \u00d7 skips it");
  auto close = std::static_pointer_cast<Button>(card_->child("closeBtn"));
  close->visible = true;
  auto count = std::static_pointer_cast<TextField>(card_->child("countdown"));
  auto note = std::static_pointer_cast<TextField>(card_->child("note"));
  count->text = "15";
  auto left = std::make_shared<int>(15);
  close->onTap = [this] {
    closeCard();
    if (onVideoClosed) onVideoClosed();
  };
  // The fifteenth tick brings the count from 1 to 0, stops the timer and pays. The card stays up
  // until closed, so onVideoClosed follows the reward, or comes without one after a skip.
  ticker_ = stage_.motion().every(1000, [this, left, count, note] {
    --*left;
    count->text = std::to_string(*left);
    if (*left > 0) return;
    ticker_.cancel();
    note->text = "Reward earned - tap \u00d7 to close";
    count->text = "";
    if (onVideoReward) onVideoReward();
  });
  if (onVideoStarted) onVideoStarted();
}

}  // namespace vm
