#pragma once
// The web front end: the game in a WebGL canvas that fills the page, with the browser's services
// (WebServices.h). The browser's animation frames turn real time into the stage's clock; touches
// and mouse presses become taps in device pixels; Escape and the browser's back button are the
// back key; a hidden page is the app in the background. A page given a script plays it instead,
// in virtual time as fast as frames come (the test entry point: the script engine with the page as
// its device), and reports the result to the page.
#include <string>

#include "platform/App.h"

namespace vm::web {

struct Paths {
  std::string fonts;  // the TrueType fonts in the page's file system
};

// Starts the game (or the page's script) and returns; the browser runs it from then on.
void start(const Paths& paths, const ArtLibrary& art, AppFactory factory);

}  // namespace vm::web
