#pragma once
// The desktop front end: an SDL2 window with a GL ES 2 context, the main loop that turns real time
// into the stage's clock, input into taps and keys, and the command line (--display, --no-ads,
// --script, --screenshot, --after, --fast). The game comes in through the app contract
// (platform/App.h), so this folder knows nothing of it; a script plays through the script engine
// (platform/script) with the window as its device.
#include <cstdint>
#include <string>

#include "platform/App.h"

namespace vm::desktop {

struct Paths {
  std::string pictures;  // rasterised pictures (PNG)
  std::string sounds;    // generated sounds (WAV)
  std::string fonts;     // TrueType fonts
};

struct Options {
  int windowWidth = 540, windowHeight = 960;
  bool windowGiven = false;                 // --window: that size as it is, else the default fitted to the screen
  int displayWidth = 0, displayHeight = 0;  // 0: the window's own size
  bool ads = true;
  std::string script;
  // --record FILE: the session written as a scenario file that velmora-headless replays.
  std::string record;
  std::string screenshot;
  double afterMs = 0;
  bool offscreen = false;
  bool silent = false;
  // Virtual time runs a frame per drawn frame, as fast as they draw, and the run ends with its
  // script: the whole game (every frame drawn to the window) without waiting on the clock.
  bool fast = false;
  std::uint64_t seed = 0;
  bool seeded = false;
  // --score-server URL: posts and pages for the game's own score server (gameScoreServer, which
  // the program that links the game sets) go to this one instead.
  std::string scoreServer, gameScoreServer;
};

// Reads the command line; false (with a message in `error`) on a bad argument.
bool parseOptions(int argc, char** argv, Options& out, std::string& error);

// Runs the game until it exits, the window closes, the script ends (off-screen or fast) or the
// screenshot is taken. Returns the exit code: 0, 1 when an expectation of the script failed or a
// picture could not be written, 2 when the script cannot play (a bad line, a command the desktop
// does not play).
int run(const Options& options, const Paths& paths, const ArtLibrary& art, const AppFactory& factory);

}  // namespace vm::desktop
