#pragma once
// The front end a new platform starts from: it compiles and runs, and every call into a platform is
// a TODO. Copy this folder to src/platform/<platform>/, rename the namespace, and fill the TODOs in
// (TemplateApp.cpp: the window or canvas, input, drawing, the loop's clock; TemplateServices.h: the
// services). What every front end does the same way (the stage, the wall clock, the test ads,
// recording, scripts) comes from platform/frontend and needs no work. Until its input and drawing
// are there it already plays scripts, the game's timers run, and a scenario's expectations hold.
// (The namespace is `tmpl`: `template` is a keyword.)
#include <string>

#include "platform/App.h"

namespace vm::tmpl {

struct Options {
  int displayWidth = 1080, displayHeight = 1920;  // the device's pixels
  std::string script;  // a scenario file to play, in virtual time, instead of a player's session
};

// Runs the game until it exits, or plays the script to its end. Returns 0, 1 when an expectation
// of the script failed, 2 when the script cannot play.
int run(const Options& options, const ArtLibrary& art, const AppFactory& factory);

}  // namespace vm::tmpl
