#pragma once
// The app contract: what the game offers every front end (the desktop window, the web page, the
// headless test device) and what a front end must do to run it. The game implements App in
// src/shell (Game); a front end knows the game only through this header and an AppFactory.
//
// A front end provides:
//   - a Stage, told the device's size in pixels (setDeviceSize) whenever it changes;
//   - the services (Services): every pointer set except the optional ones (dialogs,
//     notifications, ads, social), each living longer than the app it was given to;
//   - the artwork (ArtLibrary), loaded before the app is made;
//   - the one clock: it advances stage.motion() with real time (advanceTo), or with virtual time
//     in tests and scripted runs, and nothing else moves it;
//   - input: pointer presses and releases in device pixels to a Pointer, the back and menu keys to
//     App::key, going to the background and coming back to App::deactivate / App::activate;
//   - drawing: the stage's display tree, each frame after the clock has advanced.
// A front end gets:
//   - the app's root (view), to put on the stage once, beneath anything the front end itself
//     shows on top (the desktop's test ads);
//   - open, field: what scripts use to jump to a screen and read the game's state.
// Everything runs on one thread: the front end calls the app only between frames, never while a
// handler of the game is running. The app goes before the services and the stage do.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/access/Focus.h"
#include "platform/art/ArtLibrary.h"
#include "platform/services/Services.h"
#include "platform/stage/Stage.h"

namespace vm {

class App {
 public:
  virtual ~App() = default;
  // The app's root display object; putting it on the stage starts the app's first screen.
  virtual DisplayPtr view() const = 0;

  // The app comes back to the front / goes to the background.
  virtual void activate() = 0;
  virtual void deactivate() = 0;
  // A device key; the front end always keeps the system's own action for the key from running.
  // Tab, Shift+Tab, Enter and Space move and use the keyboard focus.
  virtual void key(Key key) = 0;
  // The keyboard focus over the app's controls: a front end refreshes it before each frame (so the
  // ring follows what is drawn), and the web page moves it with its own elements. Null: no focus.
  virtual access::Focus* focus() { return nullptr; }

  // Opens a screen by its class name ("gameFive"), as the app's own buttons would; false when the
  // app has no such screen.
  virtual bool open(const std::string& screen) = 0;
  // A field of an object the app holds ("main", "machine", ...) printed as scripts compare it;
  // nullopt when the object or the field does not exist.
  virtual std::optional<std::string> field(const std::string& object, const std::string& name) const = 0;
};

// Makes the app over the front end's stage, artwork and services.
using AppFactory = std::function<std::unique_ptr<App>(Stage& stage, const ArtLibrary& art, Services services)>;

// Taps as a phone makes them: a press and a release over the same button. The front end maps its
// mouse or touch positions to device pixels and hands them here.
class Pointer {
 public:
  explicit Pointer(Stage& stage) : stage_(stage) {}
  void press(double px, double py);
  // Taps the button that took the press if the pointer is still over it.
  void release(double px, double py);
  // Forgets a press (the app that showed its button has gone).
  void cancel() { pressed_ = nullptr; }
  // Told of each tap, with its point, just before the button takes it (a recording notes it).
  std::function<void(const std::shared_ptr<Button>&, double px, double py)> beforeTap;

 private:
  Stage& stage_;
  std::shared_ptr<Button> pressed_;
};

}  // namespace vm
