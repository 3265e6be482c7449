#pragma once
// The services of the template front end: each does what a device without that part does, and says
// with a TODO what the platform's own one must do instead (see desktop/DesktopServices.h and
// web/WebServices.h for two finished ones).
#include <random>
#include <string>

#include "platform/frontend/Notifications.h"
#include "platform/services/DialogQueue.h"
#include "platform/services/Services.h"

namespace vm::tmpl {

// TODO: play the asset with the platform's audio, and report its end (onEnd) from the main loop at
// the moment it ends. Until then sounds are silent and never end, as a sound without a length.
class TemplateSound : public Sound {
 public:
  ChannelPtr play(const std::string& asset) override;
  void setVolume(double v) override { volume_ = v; }
  double volume() const override { return volume_; }

 private:
  double volume_ = 1;
};

class TemplateLifecycle : public Lifecycle {
 public:
  // TODO: keep the screen on while asked (a wake lock, the screensaver inhibited).
  void keepAwake(bool) override {}
  // The run ends at the loop's next turn.
  void exit() override { exitRequested = true; }
  bool exitRequested = false;
};

// TODO: show the page over the game at the rectangle given in device pixels, until dispose().
class TemplateWebView : public WebView {
 public:
  void open(const std::string&, int, int, int, int) override {}
  void dispose() override {}
};

// TODO: post the form in the background, without blocking the loop; the game needs no answer.
class TemplateHttp : public Http {
 public:
  void post(const std::string&, const std::string&) override {}
};

// TODO: open the address in the platform's browser.
class TemplateUrls : public UrlOpener {
 public:
  void open(const std::string&) override {}
};

// TODO: the platform's own entropy (the score key must not be guessable); the standard library's
// random_device reads the system's on the platforms that have one.
class TemplateSecrets : public Secrets {
 public:
  std::string randomHex(std::size_t bytes) override;

 private:
  std::random_device entropy_;
};

// Dialogs one after another (platform/services/DialogQueue). TODO: show the one at the front in the
// platform's message box or drawn over the game (present), take it away (withdraw), and answer it
// from the main loop with the button's label (answer). Until then a script answers it.
class TemplateDialogs : public DialogQueue {
 protected:
  void present(const Dialog&) override {}
};

// TODO: say the game's announcements where the platform's screen reader hears them.
class TemplateAnnouncer : public Announcer {
 public:
  void announce(const std::string&) override {}
};

// Notifications fall due by the wall clock (platform/frontend); TODO: show each one the platform's
// way, and ask the player's permission where the platform wants it asked.
class TemplateNotifications : public frontend::TimedNotifications {
 public:
  using TimedNotifications::TimedNotifications;
  void requestPermission() override {}

 protected:
  void show(const std::string&, const std::string&) override {}
};

}  // namespace vm::tmpl
