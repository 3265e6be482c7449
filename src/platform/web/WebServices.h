#pragma once
// The web front end's services. The browser does the work (library_velmora.js): localStorage for the
// profile, Web Audio for sound, fetch for posts and pictures, an iframe for the web view, dialogs
// drawn in the page, the Notifications API, Screen Wake Lock, window.open for links. What the game
// must see the same on every front end stays here, on the stage's clock: sound end notices come at
// each sound's length whether or not the page may play sound yet, notifications are due by the wall
// clock, the test ads run their timers on the stage.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/frontend/Notifications.h"
#include "platform/render/Renderer.h"
#include "platform/services/DialogQueue.h"
#include "platform/services/Services.h"
#include "platform/services/TestAds.h"
#include "platform/stage/Stage.h"

namespace vm::web {

// ---- Profile store --------------------------------------------------------------------------
// The whole profile is one JSON object in one localStorage item, written whole on every flush (one
// setItem). A few keys live beside the profile in items of their own (the installation's score
// key), so that the profile can be copied or reset without them. Date-times are {"dateTime": ISO}.
// - An item that is not such an object is moved aside to "<item>.damaged-<YYYYMMDD-HHMMSS>" and play
//   starts from the defaults; notice().movedAside names the item.
// - Storage that cannot be reached or written (private mode, a full quota) leaves the values in
//   memory; notice().readOnly says so.
class LocalStore : public ProfileStore {
 public:
  LocalStore(std::string item, std::set<std::string> beside, const WallClock& clock);
  StoreValue get(const std::string& key) const override;
  void set(const std::string& key, const StoreValue& v) override;
  std::vector<std::string> keys() const override;
  void flush() override;
  StoreNotice notice() const override { return StoreNotice{movedAside_, readOnly_}; }

  // The profile as written: {"balance": 5000, "lastVisit": {"dateTime": "2026-01-01T12:00:00"}}.
  static std::string encode(const std::map<std::string, StoreValue>& values);
  // False when the text is not such an object; values of other kinds are skipped.
  static bool decode(const std::string& text, std::map<std::string, StoreValue>& out);

 private:
  std::string item_;
  std::set<std::string> beside_;
  std::map<std::string, StoreValue> values_;
  std::set<std::string> dirtyBeside_;
  std::string movedAside_;
  bool readOnly_ = false;
};

// Reads and writes one localStorage item: -1 when storage cannot be reached.
int storageGet(const std::string& item, std::string& out);
bool storageSet(const std::string& item, const std::string& value);

// ---- Sound ----------------------------------------------------------------------------------
class WebSound : public Sound {
 public:
  explicit WebSound(Motion& motion) : motion_(motion) {}
  ChannelPtr play(const std::string& asset) override;
  void setVolume(double v) override;
  double volume() const override { return volume_; }
  // How long the asset plays before its end notice; nullopt for one the page lacks (it never ends).
  static std::optional<double> length(const std::string& asset);

 private:
  class Channel;
  Motion& motion_;
  double volume_ = 1;
};

// ---- Lifecycle, web view, HTTP, links -------------------------------------------------------
class WebLifecycle : public Lifecycle {
 public:
  void keepAwake(bool on) override;
  void exit() override;
};

// An iframe over the canvas at the rectangle the game asks for (in canvas units), kept there as
// the page's size changes. The game's own buttons over it stay tappable: the frame has holes there.
class WebFrame : public WebView {
 public:
  explicit WebFrame(const Stage& stage) : stage_(stage) {}
  void open(const std::string& url, int x, int y, int w, int h) override;
  void dispose() override;
  // Each frame: where the frame lies in the canvas's pixels, and the holes for the buttons above it.
  void place(int viewportX, int viewportY, double pixelsPerDevicePixel);
  bool isOpen() const { return open_; }

 private:
  const Stage& stage_;
  bool open_ = false;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  std::vector<float> placed_;
};

class FetchHttp : public Http {
 public:
  void post(const std::string& url, const std::string& formBody) override;
};

class WindowUrls : public UrlOpener {
 public:
  void open(const std::string& url) override;
};

// ---- Dialogs and notifications --------------------------------------------------------------
// Dialogs in turn, each shown as an element of the page; the page reports the button's index.
class PageDialogs : public DialogQueue {
 public:
  void answerIndex(int index);

 protected:
  void present(const Dialog& d) override;
  void withdraw(const Dialog& d, bool answered) override;
};

// Browsers let a page ask for the permission only inside the player's own gesture, and one that
// asks at load is refused for good (Chrome answers "denied" and never asks again; Firefox reports an
// error). So the game's wish waits for a tap that serves the reminder: the one that collects the
// hourly bonus (which schedules it) or turns the alerts on (which asks again). The runner says
// while a tap is being handled.
// Due by the wall clock (platform/frontend), shown with the Notifications API while the page is open.
class PageNotifications : public frontend::TimedNotifications {
 public:
  using TimedNotifications::TimedNotifications;
  void requestPermission() override;
  void tapping(bool on) { inTap_ = on; }
  void schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                const std::string& message) override;

 protected:
  void show(const std::string& title, const std::string& message) override;

 private:
  void askInTap();
  bool wanted_ = false, inTap_ = false;
};

// (The test ads are the shared built-in ones, platform/services/TestAds.h.)

// ---- Clock, secrets, pictures -------------------------------------------------------
// The browser's local time to the millisecond, for the front end's wall clock (frontend::PinnableClock).
DateTime pageTime();

class CryptoSecrets : public Secrets {
 public:
  std::string randomHex(std::size_t bytes) override;
};

// Pictures fetched as their screens are first put up (and the rest soon after the lobby shows),
// decoded by the browser: the page hands over their pixels once they are there.
class FetchedPictures : public render::PictureSource {
 public:
  bool load(const std::string& name, render::Image& out) override;
  unsigned revision() const override { return revision_; }
  void arrived() { ++revision_; }

 private:
  std::set<std::string> asked_;
  unsigned revision_ = 0;
};

}  // namespace vm::web
