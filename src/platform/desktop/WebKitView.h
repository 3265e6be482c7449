#pragma once
// Web pages inside the game's window (the leaderboard): a WebKitGTK view in an X window of its own,
// made a child of the SDL window at the rectangle the game asks for, so it moves, hides and goes
// with the game's window by itself. GTK runs on the game's thread: pump() turns its main loop from
// the game loop. A page that cannot be loaded (the score server is not running) is replaced by a
// page of our own that says so, as is a server that gives no answer within kAnswerMs. Without an X display (the offscreen driver, a Wayland-only
// session) no page is shown and the player is told once.
#include <functional>
#include <string>

#include "platform/services/Services.h"

struct SDL_Window;

namespace vm::desktop {

class WebKitView : public WebView {
 public:
  static constexpr unsigned long kAnswerMs = 10000;
  // Maps a rectangle in device pixels to the SDL window's own coordinates, clipped to the game's
  // picture; false when nothing of it is shown.
  using Place = std::function<bool(int& x, int& y, int& w, int& h)>;
  WebKitView(SDL_Window* window, Place place);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  void open(const std::string& url, int x, int y, int w, int h) override;
  void dispose() override;
  // Lets GTK and WebKit do their work; from the game loop.
  void pump();
  // The game's picture moved within the window (resized): the page follows.
  void follow();
  bool shown() const { return widget_ != nullptr; }
  // The page's text once it has loaded (empty before), for tests.
  const std::string& pageText() const { return pageText_; }
  // A picture of the game's window as the player sees it, page included; false when it cannot
  // be taken (no X display).
  bool captureWindow(const std::string& pngPath);
  std::string lastUrl;

 private:
  bool start();
  void place();
  static void onLoadChanged(void* view, int event, void* self);
  static int onLoadFailed(void* view, int event, char* uri, void* error, void* self);
  static void onText(void* source, void* result, void* self);

  SDL_Window* window_;
  Place place_;
  bool tried_ = false, ok_ = false;
  unsigned long parent_ = 0;  // the SDL window's X id
  void* widget_ = nullptr;    // GtkWindow holding the view
  void* view_ = nullptr;      // WebKitWebView
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  std::string pageText_;
  bool answered_ = false;        // the page (or our own in its place) has started to show
  unsigned long openedAtMs_ = 0;  // SDL ticks
};

// The page shown in the web view's place when a page cannot be loaded.
std::string unreachablePage(const std::string& url, const std::string& reason);

}  // namespace vm::desktop
