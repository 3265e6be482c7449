/*
 * Stands in for a device's services by writing calls to named logs and changing small flags, so a
 * script can read what the game did and cause the outcomes itself. Sound ends and the wall clock
 * run off the stage's motion, while an ad's dismissal or a video's end comes when the script calls
 * for it. Device owns the services and hands out a table of plain pointers to them, so it must
 * outlive whatever holds that table.
 */
#include "platform/headless/HeadlessServices.h"

#include "platform/Text.h"

namespace vm::headless {

namespace {
class HChannel : public SoundChannel {
 public:
  HChannel(Logs& logs, std::string asset) : logs_(logs), asset_(std::move(asset)) {}
  void stop() override {
    if (!playing) return;
    playing = false;
    end.cancel();
    logs_.add("sound", "stop " + asset_);
  }
  bool playing = true;
  MotionHandle end;

 private:
  Logs& logs_;
  std::string asset_;
};
}  // namespace

ChannelPtr HSound::play(const std::string& asset) {
  logs_.add("sound", "play " + asset);
  auto ch = std::make_shared<HChannel>(logs_, asset);
  auto it = lengthsMs.find(asset);
  if (it != lengthsMs.end()) {
    // The timer holds the channel weakly and does not keep it alive; a channel nobody holds any
    // more gets no end notice.
    std::weak_ptr<HChannel> weak = ch;
    ch->end = motion_.after(it->second, [weak] {
      auto c = weak.lock();
      if (!c || !c->playing) return;
      // Cleared before the handler runs, so a stop() from inside it does nothing.
      c->playing = false;
      if (c->onEnd) c->onEnd();
    });
  }
  return ch;
}

void HHttp::post(const std::string& url, const std::string& body) {
  std::string shown = body;
  const std::string field = "deviceKey=";
  for (std::size_t at = shown.find(field); at != std::string::npos; at = shown.find(field, at + 1)) {
    // Only a whole field name counts: the ff in a=1&deviceKey=ff&b=2 is masked up to the next &,
    // while mydeviceKey=ff is left alone.
    if (at != 0 && shown[at - 1] != '&') continue;
    std::size_t end = shown.find('&', at);
    shown.replace(at + field.size(), (end == std::string::npos ? shown.size() : end) - at - field.size(), "<secret>");
  }
  logs_.add("http", "POST " + url + " " + shown);
}

std::string HSecrets::randomHex(std::size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    // One draw per byte; its low eight bits become two digits, high half first, so 0x3a gives 3a.
    unsigned b = static_cast<unsigned>(gen_() & 0xffu);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

void HSound::setVolume(double v) {
  volume_ = v;
  logs_.add("sound", "volume " + shortestDecimal(v));
}

void HWebView::open(const std::string& url, int x, int y, int w, int h) {
  logs_.add("webview", "open " + url + " " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                           "," + std::to_string(h));
}

void HDialogs::present(const Dialog& d) {
  std::string line = (d.buttons.size() == 2 ? "yesno " : "confirm ") + d.title + "|" + d.message;
  for (const auto& b : d.buttons) line += "|" + b;
  logs_.add("dialogs", line);
}

void HDialogs::withdraw(const Dialog& d, bool answered) {
  if (!answered) logs_.add("dialogs", "close " + d.title);
}

void HNotifications::schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                              const std::string& message) {
  scheduled[id] = first;
  logs_.add("notifications",
            "schedule " + std::to_string(id) + " " + first.iso() + " " + repeat + " " + title + "|" + message);
}

void HNotifications::cancel(int id) {
  scheduled.erase(id);
  logs_.add("notifications", "cancel " + std::to_string(id));
}

void HNotifications::cancelAll() {
  scheduled.clear();
  logs_.add("notifications", "cancelAll");
}

void HAds::showInterstitial() {
  logs_.add("ads", "showInterstitial");
  // The request is logged even when no ad is ready; showing one uses up the readiness until the
  // script sets it again.
  if (!interstitialReady_) return;
  interstitialReady_ = false;
  interstitialShown_ = true;
}

void HAds::showVideo() {
  logs_.add("ads", "showVideo");
  if (!videoReady_) return;
  videoReady_ = false;
  videoShown_ = true;
  if (onVideoStarted) onVideoStarted();
}

bool HAds::dismiss() {
  if (!interstitialShown_) return false;
  // Cleared before the callback, so the handler can already show the next ad.
  interstitialShown_ = false;
  if (onInterstitialDismissed) onInterstitialDismissed();
  return true;
}

bool HAds::endVideo(bool withReward) {
  if (!videoShown_) return false;
  videoShown_ = false;
  // The reward comes before the close, so a close handler can already count on it.
  if (withReward && onVideoReward) onVideoReward();
  if (onVideoClosed) onVideoClosed();
  return true;
}

// Microseconds of motion become whole milliseconds: 16,666 of them after set() add 16.
DateTime HClock::now() const {
  // To the millisecond, as a device's clock reads: the fraction of a second counts.
  return DateTime{base_.ms + (motion_.now() - setAt_) / 1000};
}

void HClock::set(const DateTime& t) {
  base_ = t;
  setAt_ = motion_.now();
}

Device::Device(Motion& motion)
    : sound(logs, motion),
      lifecycle(logs),
      webView(logs),
      http(logs),
      urls(logs),
      dialogs(logs),
      notifications(logs),
      ads(logs),
      social(logs),
      clock(motion) {}

Services Device::services() {
  Services s;
  s.sound = &sound;
  s.store = &store;
  s.lifecycle = &lifecycle;
  s.webView = &webView;
  s.http = &http;
  s.urls = &urls;
  s.random = &random;
  s.clock = &clock;
  // A null pointer stands for a missing service; the flags are read at this call, so a later
  // change needs a new table.
  s.secrets = hasSecrets ? &secrets : nullptr;
  s.dialogs = hasDialogs ? &dialogs : nullptr;
  s.notifications = hasNotifications ? &notifications : nullptr;
  s.ads = hasAds ? &ads : nullptr;
  s.social = hasSocial ? &social : nullptr;
  s.announcer = &announcer;
  return s;
}

}  // namespace vm::headless
