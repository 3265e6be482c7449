#pragma once
// The desktop front end's services: OpenAL sound, the SQLite profile in the user's data folder,
// libcurl form posts, desktop notifications while the game runs, the external browser for links
// (pages the game shows itself are in WebKitView.h, its dialogs in WindowDialogs.h), and built-in
// test ads drawn on the stage. Everything that reports back to the game does so from the main loop
// (pump()), never from another thread.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/SqliteStore.h"
#include "platform/frontend/Notifications.h"
#include "platform/services/Services.h"
#include "platform/services/Stores.h"
#include "platform/services/TestAds.h"
#include "platform/stage/Stage.h"

namespace vm::desktop {

// The user's data folder for the game: $XDG_DATA_HOME/velmora, else ~/.local/share/velmora.
std::string dataFolder();

// ---- Sound ----------------------------------------------------------------------------------
struct PcmSound {
  int rate = 44100, channels = 1;
  std::vector<std::int16_t> samples;
  double lengthMs() const { return samples.empty() ? 0 : 1000.0 * samples.size() / channels / rate; }
};
// Reads a 16-bit PCM WAV file; false when it is not one.
bool readWav(const std::string& path, PcmSound& out);

// Plays the assets of a folder ("<folder>/spinSnd.wav"). Without an audio device (or when told to be
// silent) it still reports each end at the sound's length on the stage clock, so the game behaves
// the same with and without speakers.
class AlSound : public Sound {
 public:
  AlSound(Motion& motion, const std::string& folder, bool silent);
  ~AlSound() override;
  AlSound(const AlSound&) = delete;
  AlSound& operator=(const AlSound&) = delete;
  ChannelPtr play(const std::string& asset) override;
  void setVolume(double v) override;
  double volume() const override { return volume_; }
  bool hasDevice() const { return device_ != nullptr; }
  // Ends reported on the stage clock at each sound's length, as without a device, while the device
  // still plays them: a recorded session then replays with the same ends.
  void setTimedEnds(bool on) { timedEnds_ = on; }
  // An asset's length in milliseconds; nullopt for one the folder lacks (it never ends).
  std::optional<double> length(const std::string& asset) const {
    auto it = lengths_.find(asset);
    return it == lengths_.end() ? std::nullopt : std::optional<double>(it->second);
  }
  // Delivers end notices of sounds that finished.
  void pump();
  // A sound is playing whose end the next pumps must notice.
  bool busy() const { return !playing_.empty(); }

 private:
  class Channel;
  Motion& motion_;
  void* device_ = nullptr;
  void* context_ = nullptr;
  std::map<std::string, unsigned> buffers_;
  std::map<std::string, double> lengths_;
  std::vector<unsigned> sources_;
  std::vector<std::shared_ptr<Channel>> playing_;
  double volume_ = 1;
  bool timedEnds_ = false;
};

// ---- Lifecycle ------------------------------------------------------------------------------
class DesktopLifecycle : public Lifecycle {
 public:
  void keepAwake(bool on) override;
  void exit() override { exitRequested = true; }
  bool exitRequested = false;
};

// ---- Web pages, links, HTTP -----------------------------------------------------------------
// Opens an address with the desktop's default browser (xdg-open), without waiting for it.
void openExternal(const std::string& url);
// Collects the programs the game started (the browser's opener, notify-send) that have ended, so
// none is left a zombie; from the main loop. Only the game's own: the libraries' children are theirs.
void reapChildren();

class BrowserUrls : public UrlOpener {
 public:
  void open(const std::string& url) override { openExternal(url); }
};

// Each post runs on a worker thread with a short timeout; its answer is dropped.
class CurlHttp : public Http {
 public:
  CurlHttp();
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;
  void post(const std::string& url, const std::string& formBody) override;

 private:
  std::vector<std::thread> workers_;
};

// ---- Notifications ------------------------------------------------------------------------
// Shown with notify-send while the game runs (when `onScreen`); due by the wall clock (platform/frontend).
class DesktopNotifications : public frontend::TimedNotifications {
 public:
  DesktopNotifications(const WallClock& clock, bool onScreen) : TimedNotifications(clock), onScreen_(onScreen) {}
  void requestPermission() override {}

 protected:
  void show(const std::string& title, const std::string& message) override;

 private:
  bool onScreen_;
};

// ---- Clock and secrets ----------------------------------------------------------------------
// The system's local time to the millisecond, for the front end's wall clock (frontend::PinnableClock).
DateTime systemTime();

// The installation's secrets from the system's entropy (getrandom on Linux). Only a front end may
// reach it: the game sees the Secrets interface and nothing of the system behind it.
class OsSecrets : public Secrets {
 public:
  std::string randomHex(std::size_t bytes) override;
};

// The installation's device identifier ("desktop-" and 32 hex digits), made once from the secrets
// and kept in "<folder>/device-id" beside the profile file, outside the game's profile keys: every
// installation reports its own, so the score server can tell them apart. A missing or damaged file
// is made anew; when the folder cannot be written the identifier holds for this run only.
std::string installationId(const std::string& folder, Secrets& secrets);

}  // namespace vm::desktop
