#pragma once
// The desktop front end: an SDL2 window with a GL ES 2 context, the main loop that turns real time
// into the stage's clock, input into taps and keys, and the command line (--display, --no-ads,
// --script, --screenshot, --after, --fast). The game itself comes in through an app factory, so this
// folder knows nothing of it.
#include <functional>
#include <string>

#include "platform/headless/Scenario.h"

namespace vm::desktop {

struct Paths {
  std::string pictures;  // rasterised pictures (PNG)
  std::string sounds;    // generated sounds (WAV)
  std::string fonts;     // TrueType fonts
};

struct Options {
  int windowWidth = 540, windowHeight = 960;
  int displayWidth = 0, displayHeight = 0;  // 0: the window's own size
  bool ads = true;
  std::string script;
  std::string screenshot;
  double afterMs = 0;
  bool offscreen = false;
  bool silent = false;
  // Virtual time runs a frame per drawn frame, as fast as they draw, and the run ends with its
  // script: the whole game (every frame drawn to the window) without waiting on the clock.
  bool fast = false;
  std::uint64_t seed = 0;
  bool seeded = false;
};

// Reads the command line; false (with a message in `error`) on a bad argument.
bool parseOptions(int argc, char** argv, Options& out, std::string& error);

// Makes a new instance of an artwork clip by name (for the script's "show CLIP"); null if none.
using ClipMaker = std::function<DisplayPtr(const std::string&)>;

// Runs the game until it exits, the window closes or the screenshot is taken; returns the exit code.
int run(const Options& options, const Paths& paths, const headless::AppFactory& factory,
        const ClipMaker& makeClip = nullptr);

}  // namespace vm::desktop
