#pragma once
// The platform services the game sees. Each front end supplies implementations; the headless one
// records every call and can be scripted. Optional services (dialogs, notifications, social, ads,
// secrets) are null when the device lacks them, and the game goes on without them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vm {

// A local date-time, counted in milliseconds from 1970-01-01T00:00:00.000 of the device's own zone.
// The hourly countdown needs the fraction of a second: a whole-second clock shows a second too many.
struct DateTime {
  std::int64_t ms = 0;
  bool operator==(const DateTime&) const = default;
  auto operator<=>(const DateTime&) const = default;
  // 2026-12-23T10:15:42, and 2026-12-23T10:15:42.700 when the moment is not on a whole second.
  std::string iso() const;
  // Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS" and that with a fraction of one to three digits (".7",
  // ".75", ".123"); anything else is nullopt.
  static std::optional<DateTime> parseIso(const std::string& s);
  static DateTime fromCivil(int y, int mo, int d, int h, int mi, int s, int milli = 0);
};

// ---- Sound ----------------------------------------------------------------------------------
class SoundChannel {
 public:
  virtual ~SoundChannel() = default;
  virtual void stop() = 0;
  // Runs once when the sound has played to its end (not when stopped).
  std::function<void()> onEnd;
};
using ChannelPtr = std::shared_ptr<SoundChannel>;

class Sound {
 public:
  virtual ~Sound() = default;
  virtual ChannelPtr play(const std::string& asset) = 0;
  virtual void setVolume(double v) = 0;  // one global volume, 0 or 1
  virtual double volume() const = 0;
};

// ---- Profile store --------------------------------------------------------------------------
// Credits are written as 64-bit integers, exact at any size; profiles of earlier builds hold them as
// doubles, which read the same wherever they are whole.
using StoreValue = std::variant<std::monostate, double, bool, std::string, DateTime, std::int64_t>;

// What the store found about its storage, for the game to tell the player.
struct StoreNotice {
  std::string movedAside;  // a profile that could not be read was kept under this path; play starts afresh
  bool readOnly = false;   // the profile cannot be written: play goes on from memory and is not kept
};

class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual StoreValue get(const std::string& key) const = 0;
  virtual void set(const std::string& key, const StoreValue& v) = 0;  // monostate erases
  // Every key that holds a value, in order: what a recording of a session starts from.
  virtual std::vector<std::string> keys() const = 0;
  // Writes through to storage now. Storage that cannot be written does not stop the game: the
  // values stay in memory and notice() says so.
  virtual void flush() = 0;
  virtual StoreNotice notice() const { return {}; }

  // Typed reads: a value of another type reads as unset. A number reads integers and doubles alike;
  // credits() reads an integer exactly, or a whole double within the 64-bit range.
  std::optional<double> number(const std::string& key) const;
  std::optional<std::int64_t> credits(const std::string& key) const;
  std::optional<bool> flag(const std::string& key) const;
  std::optional<std::string> text(const std::string& key) const;
  std::optional<DateTime> dateTime(const std::string& key) const;
};

// ---- Lifecycle ------------------------------------------------------------------------------
// The phone's back and menu keys, and the keys that play without a pointer: Tab and Shift+Tab move
// the focus between the controls on screen, Enter and Space tap the focused one; Figures says every
// figure on screen (the credits, the bet, the win, the level) through the announcer.
enum class Key { Back, Menu, Tab, ShiftTab, Enter, Space, Figures, Other };
// The key's name in scenario files ("back", "shift-tab"), and the key of a name (Other when none).
const char* keyName(Key key);
Key keyNamed(const std::string& name);

class Lifecycle {
 public:
  virtual ~Lifecycle() = default;
  std::function<void()> onActivate, onDeactivate;
  // Returns nothing; the front end always suppresses the system's default action for the key.
  std::function<void(Key)> onKey;
  virtual void keepAwake(bool on) = 0;
  virtual void exit() = 0;
};

// ---- Web view, HTTP, links ------------------------------------------------------------------
class WebView {
 public:
  virtual ~WebView() = default;
  virtual void open(const std::string& url, int x, int y, int w, int h) = 0;  // screen pixels
  virtual void dispose() = 0;
  // The page opened last has loaded and covers its rectangle; a front end that cannot tell never
  // says so. Nothing of the game's state may hang on it: replays do not see it.
  std::function<void()> onLoaded;
};

class Http {
 public:
  virtual ~Http() = default;
  // Posts a URL-encoded form body; the answer is ignored.
  virtual void post(const std::string& url, const std::string& formBody) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(const std::string& url) = 0;  // in the external browser
};

// ---- Dialogs and notifications (optional) ---------------------------------------------------
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Reports the label of the chosen button.
  virtual void yesNo(const std::string& title, const std::string& message, const std::string& yes,
                     const std::string& no, std::function<void(const std::string&)> done) = 0;
  // One-button confirmation; reports its dismissal.
  virtual void confirm(const std::string& title, const std::string& message, const std::string& button,
                       std::function<void()> dismissed) = 0;
  // Closes an open dialog without reporting: the app that asked is going away, and its answer
  // must not reach it.
  virtual void closeAll() = 0;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  virtual void requestPermission() = 0;
  // repeat: "day", "hour", ... how often the notification comes again after its first time.
  virtual void schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                        const std::string& message) = 0;
  virtual void cancel(int id) = 0;
  virtual void cancelAll() = 0;
  // A notification arrived while the app runs, or the app was opened from one.
  std::function<void(int id)> onNotification;
};

// ---- Ads (optional) -------------------------------------------------------------------------
class Ads {
 public:
  virtual ~Ads() = default;
  virtual void init(const std::string& appId) = 0;
  virtual std::string testDeviceId() const = 0;
  virtual void loadInterstitial(const std::string& unitId) = 0;
  virtual bool interstitialReady() const = 0;
  virtual void showInterstitial() = 0;
  virtual void loadVideo(const std::string& unitId) = 0;
  virtual bool videoReady() const = 0;
  virtual void showVideo() = 0;
  std::function<void()> onInterstitialDismissed;
  std::function<void()> onVideoStarted, onVideoReward, onVideoClosed;
};

// ---- Social (optional) ----------------------------------------------------------------------
class Social {
 public:
  virtual ~Social() = default;
  virtual bool offersSignIn() const = 0;
  virtual void init(const std::string& appId, const std::string& second) = 0;
};

// ---- Random and wall clock ------------------------------------------------------------------
class Random {
 public:
  virtual ~Random() = default;
  virtual double next() = 0;  // uniform in [0, 1)
};

// Uniform reals from a seeded generator, the same sequence with every compiler and standard library
// (a run recorded on one front end replays on another); values queued by a script come first.
class SeededRandom : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed = 1) { this->seed(seed); }
  double next() override;
  void queue(double v);
  void seed(std::uint64_t s);

 private:
  std::uint64_t state_ = 0;
  std::vector<double> queue_;
  std::size_t queueAt_ = 0;
};

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual DateTime now() const = 0;
};

// Secrets that must not be guessable (the installation's score key): from the system's entropy,
// never from the game's replayable random source. Each front end that has such entropy supplies
// it; the game itself never reaches for the system's.
class Secrets {
 public:
  virtual ~Secrets() = default;
  virtual std::string randomHex(std::size_t bytes) = 0;
};

// Everything a front end hands to the game. Required services are never null.
// ---- Announcements -------------------------------------------------------------------------
// What changed, said once to a player who may not see it ("Win 120", "Cherry, Cherry, Bar"):
// politely, after whatever a screen reader is saying. The web page's live region, the desktop
// window's title, the headless device's log.
class Announcer {
 public:
  virtual ~Announcer() = default;
  virtual void announce(const std::string& text) = 0;
};

struct Services {
  Sound* sound = nullptr;
  ProfileStore* store = nullptr;
  Lifecycle* lifecycle = nullptr;
  WebView* webView = nullptr;
  Http* http = nullptr;
  UrlOpener* urls = nullptr;
  Random* random = nullptr;
  WallClock* clock = nullptr;
  Secrets* secrets = nullptr;              // optional: without it the installation makes no score key
  Dialogs* dialogs = nullptr;              // optional
  Notifications* notifications = nullptr;  // optional
  Ads* ads = nullptr;                      // optional
  Social* social = nullptr;                // optional
  Announcer* announcer = nullptr;          // optional

  // Says it when there is an announcer to say it.
  void announce(const std::string& text) const {
    if (announcer) announcer->announce(text);
  }
  // The installation's own identifier, where the front end keeps one: it names the device to the
  // score server whatever services are on. Empty: the ads service's test-device identifier does.
  std::string deviceId;
  // The system's reduced-motion setting, where the platform has one (the web page's
  // prefers-reduced-motion). Asked when an animation starts; empty: the platform has none.
  std::function<bool()> systemReducesMotion;
};

}  // namespace vm
