#pragma once
// What the game's window needs of a web page engine, behind a plain interface. The WebKitGTK one
// (webkit/WebKitPage.cpp) runs in a process of its own, velmora-page (webkit/PageProcess.cpp), that
// the game drives through RemotePage: the game never maps WebKit and GTK (tens of megabytes), and
// what they take leaves with the page.
#include <functional>
#include <string>

#include "platform/services/Services.h"

namespace vm::desktop {

class WebPage {
 public:
  virtual ~WebPage() = default;
  // Starts the engine for the X window `parent`; false (having said why) when it cannot.
  virtual bool start(unsigned long parent) = 0;
  // Shows `url` in a child of the parent window at (x, y, w, h) of its coordinates.
  virtual void open(const std::string& url) = 0;
  // zoom: the page's scale (1 draws it as at the default window's size).
  virtual void place(int x, int y, int w, int h, double zoom) = 0;
  virtual void hide() = 0;
  virtual void close() = 0;
  virtual bool shown() const = 0;
  virtual void pump() = 0;
  virtual std::string pageText() const = 0;
  virtual bool captureParent(const std::string& pngPath) = 0;
  // The game's own keys (back, menu) pressed while the page has the keyboard, as when the pointer
  // is over it; reported from pump(), after the page's own work.
  std::function<void(Key)> onKey;
  // The page opened last has loaded (or the page saying it cannot be has); from pump().
  std::function<void()> onLoaded;
};

}  // namespace vm::desktop

// The engine's one entry point, in the page process.
extern "C" vm::desktop::WebPage* velmora_make_web_page();
