// The window the game picks for itself under a window manager that frames it with a title bar and
// keeps a taskbar at the screen's foot (icewm), on a 1280x1024 screen: the whole window, frame
// included, lies inside the work area, and is as high as the default window where that fits.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "GameWindow.h"

// Last: Xlib's macros (None, Bool) would clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vm::test {
namespace {

// A window property of 32-bit numbers (CARDINAL); empty when it is not set.
std::vector<long> cardinals(::Display* d, Window w, const char* name) {
  std::vector<long> out;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32)
    out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data) XFree(data);
  return out;
}

struct Box {
  long x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

class WindowFit : public GameWindow {
 protected:
  void TearDown() override {
    if (wm > 0) {
      kill(wm, SIGTERM);
      waitpid(wm, nullptr, 0);
    }
    GameWindow::TearDown();
  }
  int wm = 0;
};

TEST_F(WindowFit, TheFramedWindowLiesInsideTheWorkArea) {
  if (IsSkipped()) return;
  if (std::system("command -v icewm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "icewm is needed (tools/bootstrap installs it)";
  wm = startOnDisplay({"icewm"}, "wm.log");
  ASSERT_GT(wm, 0);
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  // The window manager is up once it says where the work area is (its taskbar taken off).
  std::vector<long> area;
  for (int i = 0; i < 200 && area.size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    area = cardinals(d, root, "_NET_WORKAREA");
  }
  ASSERT_GE(area.size(), 4u) << "icewm gives no work area";
  const Box work{area[0], area[1], area[2], area[3]};
  ASSERT_LT(work.h, 1024) << "the taskbar takes nothing off the screen";

  sizeArgs.clear();  // the game's own choice of window
  start("start\nwait 500\nprint store.balance\nwait 60000\n");
  ASSERT_TRUE(waitFor("play.scn:3:")) << log();
  // The window where it settles: its own area on the screen and the frame the manager gives it.
  Box client, last;
  std::vector<long> frame;
  for (int settled = 0, i = 0; settled < 6 && i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string id = gameWindow();
    if (id.empty()) continue;
    const auto w = static_cast<Window>(std::stoul(id));
    XWindowAttributes a;
    Window child = 0;
    int rx = 0, ry = 0;
    if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child)) continue;
    frame = cardinals(d, w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
    client = Box{rx, ry, a.width, a.height};
    settled = frame.size() == 4 && client == last ? settled + 1 : 0;
    last = client;
  }
  XCloseDisplay(d);
  ASSERT_EQ(frame.size(), 4u) << "the window has no frame";
  const long left = frame[0], right = frame[1], top = frame[2], bottom = frame[3];
  EXPECT_GT(top, bottom) << "the frame has no title bar";
  EXPECT_GE(client.x - left, work.x);
  EXPECT_GE(client.y - top, work.y);
  EXPECT_LE(client.x + client.w + right, work.x + work.w);
  EXPECT_LE(client.y + client.h + bottom, work.y + work.h) << "the window's foot is under the taskbar";
  // As high as the default window where it fits with its frame, the portrait shape kept.
  EXPECT_EQ(client.h, std::min<long>(960, work.h - top - bottom));
  EXPECT_NEAR(static_cast<double>(client.w) / client.h, 540.0 / 960, 0.01);
}

}  // namespace
}  // namespace vm::test
