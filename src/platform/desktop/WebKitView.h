#pragma once
// Web pages inside the game's window (the leaderboard): a page engine (WebPage.h, WebKitGTK in a
// process of its own, velmora-page, started for each page) draws in an X child of the SDL window at
// the rectangle the game asks for, in device pixels. Without an X11 window (SDL's offscreen driver, a
// Wayland-only session) or without the page program, no page is shown and the player is told once.
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop/WebPage.h"
#include "platform/services/Services.h"

struct SDL_Window;

namespace vm::desktop {

class WebKitView : public WebView {
 public:
  // Maps a rectangle in device pixels to the SDL window's own coordinates, clipped to the game's
  // picture, and says the page's zoom there; false when nothing of it is shown.
  using Place = std::function<bool(int& x, int& y, int& w, int& h, double& zoom)>;
  // program: the page process (velmora-page); onKey: the game's keys that the page took.
  WebKitView(SDL_Window* window, Place place, std::string program, std::function<void(Key)> onKey);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  void open(const std::string& url, int x, int y, int w, int h) override;
  void dispose() override;
  // Lets the engine do its work; from the game loop.
  void pump();
  // The game's picture moved within the window (resized): the page follows.
  void follow();
  bool shown() const { return page_ && page_->shown(); }
  // The page's text once it has loaded (empty before), for tests.
  std::string pageText() const { return page_ ? page_->pageText() : ""; }
  // A picture of the game's window as the player sees it, page included.
  bool captureWindow(const std::string& pngPath) { return page_ && page_->captureParent(pngPath); }
  std::string lastUrl;

 private:
  bool start();
  SDL_Window* window_;
  Place place_;
  std::string program_;
  std::function<void(Key)> onKey_;
  bool tried_ = false;
  std::unique_ptr<WebPage> page_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

}  // namespace vm::desktop
