#include "shell/Leaderboard.h"

#include "platform/Text.h"
#include "protocol/ScoreProtocol.h"
#include "shell/BuildSettings.h"
#include "shell/Layout.h"

namespace vm {

Leaderboard::Leaderboard(const ShellContext& ctx, std::function<void()> closed)
    : ctx_(ctx), closed_(std::move(closed)) {}

void Leaderboard::showLeaderBoard() {
  if (leaderBoardOn_) return;  // already open: a second would outlive the close button
  submitScore();
  leaderBoardOn_ = true;
  leaderClose_ = ctx_.art.makeOrEmpty("loading");
  leaderClose_->x = 0;
  leaderClose_->y = 0;
  leaderClose_->alpha = 1;
  ctx_.place(leaderClose_);
  if (auto b = std::dynamic_pointer_cast<Button>(leaderClose_)) b->onTap = [this] { removeLeaderBoard(); };
  closeButtonMc_ = ctx_.art.makeOrEmpty("closeButtonBtn");
  closeButtonMc_->x = layout::kLeaderboardCloseX;
  closeButtonMc_->y = layout::kLeaderboardCloseY;
  ctx_.place(closeButtonMc_);
  if (auto b = std::dynamic_pointer_cast<Button>(closeButtonMc_)) b->onTap = [this] { removeLeaderBoard(); };
  const Services& s = ctx_.services;
  // The backdrop says the page is loading until the page says it has loaded.
  s.webView->onLoaded = [backdrop = std::weak_ptr<DisplayObject>(leaderClose_)] {
    if (auto b = backdrop.lock())
      if (auto text = b->find("loadingText")) text->visible = false;
  };
  s.webView->open(std::string(settings::kScoreServer) + std::string(protocol::kPagePrefix) +
                      std::to_string(ctx_.balance()) + "/" + deviceId(),
                  layout::kLeaderboardX, layout::kLeaderboardY, layout::kLeaderboardW, layout::kLeaderboardH);
}

void Leaderboard::removeLeaderBoard() {
  if (!leaderBoardOn_) return;
  leaderBoardOn_ = false;
  if (leaderClose_) leaderClose_->removeFromParent();
  leaderClose_ = nullptr;
  if (closeButtonMc_) {
    closeButtonMc_->removeFromParent();
    closeButtonMc_->mouseEnabled = false;
  }
  closeButtonMc_ = nullptr;
  ctx_.services.webView->onLoaded = nullptr;
  ctx_.services.webView->dispose();
  if (closed_) closed_();
}

std::string Leaderboard::deviceKey() {
  // The installation's score key: made once from the device's secrets service (256 bits of the
  // system's entropy) and kept with the profile, so that nobody else can post scores in this
  // device's name. A device without that service has no key unless its profile already holds one:
  // the game never makes a key of anything guessable. Empty means no key.
  ProfileStore& so = ctx_.profile();
  if (auto k = so.text("deviceKey"); k && k->size() >= 32) return *k;
  if (!ctx_.services.secrets) return "";
  std::string key = ctx_.services.secrets->randomHex(32);
  so.set("deviceKey", key);
  so.flush();
  return key;
}

std::string Leaderboard::deviceId() const {
  const Services& s = ctx_.services;
  if (!s.deviceId.empty()) return s.deviceId;
  return s.ads ? s.ads->testDeviceId() : "";
}

void Leaderboard::submitScore() {
  // The score server takes no post without a key: a device that has none posts nothing, and the
  // leaderboard page opens all the same (it shows the balance from its address).
  const std::string key = deviceKey();
  if (key.empty()) return;
  const Services& s = ctx_.services;
  const auto level = static_cast<std::int64_t>(ctx_.profile().number("levelNumber").value_or(1));
  s.http->post(std::string(settings::kScoreServer) + std::string(protocol::kPostPath),
               formEncode({{std::string(protocol::kStatusField), std::string(protocol::kPostScoreStatus)},
                           {std::string(protocol::kDeviceIdField), deviceId()},
                           {std::string(protocol::kScoreField), std::to_string(ctx_.balance())},
                           {std::string(protocol::kUserDataField), protocol::levelUserData(level)},
                           {std::string(protocol::kDeviceKeyField), key}}));
}

void Leaderboard::inspect(Fields& f) const { f("leaderBoardOn", leaderBoardOn_); }

}  // namespace vm
