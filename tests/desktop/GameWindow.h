#pragma once
// The game in a real window on a virtual X display of the test's own (Xvfb), played as a player
// would: a script sets the scene and says when it is ready (`print`), the test clicks with xdotool
// where the player would, and reads what is left on the display afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/stage/Stage.h"

namespace vm::test {

class GameWindow : public ::testing::Test {
 protected:
  void SetUp() override;
  bool pointer(const Rect& device, const std::string& then);
  void TearDown() override;

  // Starts the game (in a 540x960 window showing a 1080x1920 device: sizeArgs) playing `script`; its profile
  // and data folder are the test's. `xdg-open` is a stand-in that notes the addresses it is given.
  void start(const std::string& script, const std::vector<std::string>& extraArgs = {});
  // Waits until the game has printed `text`; false (with its log) when it ends or time runs out.
  bool waitFor(const std::string& text, int timeoutMs = 60000);
  // A click in the game's window at the centre of a rectangle in device pixels; a key pressed
  // (xdotool's name) with the pointer there.
  bool click(const Rect& device) { return pointer(device, "click 1"); }
  bool key(const std::string& name, const Rect& device) { return pointer(device, "key " + name); }
  // Waits for the game to end; its exit status, or -1 when it is still running after the time.
  int finish(int timeoutMs = 60000);
  // The game's window (xdotool's id), found by its process; empty while it has none.
  std::string gameWindow() const;
  // Another program on the test's display (a window manager); its pid, its output in dir/LOG.
  int startOnDisplay(const std::vector<std::string>& args, const std::string& log);
  // The X windows on the display (children of the root), whoever made them.
  int topLevelWindows() const;
  // Processes whose parent is the game (before it was killed: its children then are orphans).
  std::vector<int> childrenOf(int pid) const;
  // Every other pixel of the display's screen, as it shows now.
  std::vector<unsigned long> screenPixels() const;
  std::string log() const;
  std::string opened() const;  // the addresses the stand-in for xdg-open was given

  // The window's size and the device it shows; a test of the game's own choice of size empties it.
  std::vector<std::string> sizeArgs = {"--window", "540x960", "--display", "1080x1920"};
  std::string dir;
  std::string display;
  int xvfb = 0;
  int game = 0;
};

}  // namespace vm::test
