#pragma once
// The keyboard focus: Tab and Shift+Tab move it between the controls on screen in reading order,
// Enter and Space tap the focused control, Space taps the screen's primary control (Spin) when
// nothing has the focus. The game draws the ring itself, above everything it shows. A pop-up takes
// the focus from the screen it covers; when it closes, the focus goes back where it was.
#include <functional>
#include <string>
#include <vector>

#include "platform/access/Tree.h"
#include "platform/services/Services.h"

namespace vm::access {

class Focus {
 public:
  explicit Focus(Stage& stage);
  ~Focus();
  Focus(const Focus&) = delete;
  Focus& operator=(const Focus&) = delete;

  static bool isFocusKey(Key key) {
    return key == Key::Tab || key == Key::ShiftTab || key == Key::Enter || key == Key::Space;
  }
  // A focus key (the others are not taken).
  bool key(Key key);
  // Reads the stage again: the focus leaves a control that went (a pop-up covers it) and comes back
  // to it when it returns, and the ring follows the control. Front ends call it before each frame.
  void refresh();
  // Puts the focus on a control by its id (the web page's own element got the focus); false when
  // no such control is on screen.
  bool focusOn(const std::string& id);
  // Nothing has the focus (the web page's focus went elsewhere): Space taps the primary control.
  void clear();
  // Taps a control by its id, as Enter would (the web page's element was clicked).
  bool activate(const std::string& id);

  // The focused control, or null; and every control as the last refresh read them.
  const Control* focused() const;
  const std::vector<Control>& controls() const { return controls_; }
  // The figures and the tables on screen as the last refresh read them.
  const std::vector<Control>& readouts() const { return readouts_; }
  const std::vector<Table>& tables() const { return tables_; }
  // Told when the focus moves to a control, and when the focused control changes its name or state
  // (the desktop says it in the window's title).
  std::function<void(const Control&)> onFocus;

 private:
  void move(int step);
  void setFocus(const std::string& id);
  void tell();
  void placeRing();
  bool tap(const Control& c);

  Stage& stage_;
  std::vector<Control> controls_;
  std::vector<Control> readouts_;
  std::vector<Table> tables_;
  std::string focused_;
  std::string told_;  // what onFocus was last told of the focused control
  // Controls that had the focus when something covered them, the latest last.
  std::vector<std::string> covered_;
  DisplayPtr ring_;
};

}  // namespace vm::access
