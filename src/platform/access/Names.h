#pragma once
// What each control is called and what it is, for screen readers and the keyboard focus: a table
// by the art's instance names (Names.cpp). A button may say more of itself (Button::accessName).
#include <string>

namespace vm::access {

// None: a part that takes taps but is no control (a pop-up's backdrop that keeps taps from the
// screen beneath).
// Text: a figure the screen shows (the credits, the hourly bonus's countdown), read but not tapped.
// Row: a row of a table (the pay table's line, a spin of the history), read cell by cell; the
// keyboard focus stops on it, nothing taps it.
enum class Role { None, Button, Switch, Text, Row };

struct Label {
  const char* name;
  Role role;
  // Space taps it when no control has the focus (the machine's Spin).
  bool primary = false;
};

// The label of a button by its instance name, or by the clip it was made from when it has no
// instance name of its own; null for a button the table does not know.
const Label* labelFor(const std::string& instance, const std::string& className);

// What a shown text is, by its instance name ("Credits" for "creditText"); null for a text that is
// no figure of the game's (a label beside one, a debug line).
const char* readoutFor(const std::string& instance);

// "button", "switch", "row": the role as the web page's elements and the tests spell it.
const char* roleName(Role role);

}  // namespace vm::access
