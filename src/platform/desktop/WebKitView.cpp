/*
 * Puts a web page over part of the SDL window, starting its engine only when the first page is
 * opened. open() remembers the request, starts the engine if needed, hands it the URL and lets
 * follow() place it. After a resize, follow() maps the remembered rectangle again.
 */
#include "platform/desktop/WebKitView.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#include "platform/desktop/RemotePage.h"

namespace vm::desktop {

WebKitView::WebKitView(SDL_Window* window, Place place, std::string program, std::function<void(Key)> onKey)
    : window_(window), place_(std::move(place)), program_(std::move(program)), onKey_(std::move(onKey)) {}

WebKitView::~WebKitView() { page_.reset(); }

bool WebKitView::start() {
  // One attempt per object: a failed start is remembered and not repeated, so later open() calls
  // return quietly.
  if (tried_) return page_ != nullptr;
  tried_ = true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "velmora: web pages are shown only in an X11 window; the leaderboard stays closed\n");
    return false;
  }
  auto page = std::make_unique<RemotePage>(program_);
  if (!page->start(info.info.x11.window)) return false;
  page->onKey = onKey_;
  page->onLoaded = [this] {
    if (onLoaded) onLoaded();
  };
  page_ = std::move(page);
  return true;
}

void WebKitView::open(const std::string& url, int x, int y, int w, int h) {
  lastUrl = url;
  x_ = x;
  y_ = y;
  w_ = w;
  h_ = h;
  if (!start()) return;
  page_->open(url);
  follow();
}

void WebKitView::follow() {
  if (!page_ || !page_->shown()) return;
  // Place works on copies, so the members stay in device pixels for the next mapping.
  int x = x_, y = y_, w = w_, h = h_;
  double zoom = 1;
  if (place_ && place_(x, y, w, h, zoom))
    page_->place(x, y, w, h, zoom);
  else
    page_->hide();
}

void WebKitView::dispose() {
  if (page_) page_->close();
}

void WebKitView::pump() {
  if (page_) page_->pump();
}

}  // namespace vm::desktop
