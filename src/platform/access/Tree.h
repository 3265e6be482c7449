#pragma once
// The accessible tree: the controls on screen as a screen reader and the keyboard meet them, worked
// out from the stage alone each time it is asked (what is shown, enabled and where), so it is never
// out of step with what is drawn.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/access/Names.h"
#include "platform/stage/Stage.h"

namespace vm::access {

struct Control {
  // The instance names from the stage down, joined by '/' ("lobby/iconHolder/game6"): the same
  // control keeps its id while it stays on the stage.
  std::string id;
  std::string name;  // "Spin", "Machine 4, locked, opens at level 12"
  Role role = Role::Button;
  bool enabled = true;     // a tap would do something now
  std::optional<bool> on;  // a switch: on or off
  bool primary = false;    // Space taps it when nothing has the focus
  Rect drawn;              // the art, in device pixels
  Rect tap;                // where a tap reaches it, in device pixels (never smaller than the art)
  // Null for a table's row.
  std::shared_ptr<Button> button;
  // A table's row: its cells' words, column by column.
  std::vector<std::string> cells;
};

// A table on screen (DisplayObject::accessTable): its rows in the table's own order, each named
// with its place and its cells under their headers ("Pays, row 2 of 8: Symbol 1: Cherry; ...").
struct Table {
  std::string id;
  std::string name;
  std::vector<std::string> columns;
  std::vector<Control> rows;
  Rect drawn;  // every row's art
};

// The controls a player can reach now, in reading order (rows from the top, each from the left):
// every shown button that is a control, save those a pop-up covers. A part drawn over the whole
// canvas (a pop-up's dim or backdrop, a screen's background) hides every control drawn before it.
std::vector<Control> controls(const Stage& stage);

// The figures shown on screen that a screen reader reads (Role::Text, "Credits 5,000"), under the
// same rule: none a pop-up covers.
std::vector<Control> readouts(const Stage& stage);

// The tables shown on screen, under the same rule: none a pop-up covers.
std::vector<Table> tables(const Stage& stage);

// Where the keyboard focus stops: the controls and the rows of the tables, in reading order, each
// table's rows together in its own order where the table stands.
std::vector<Control> focusStops(const Stage& stage);

// The focus stops, the figures and the tables from one reading of the stage: what a front end that
// shows them all each frame asks for.
struct Screen {
  std::vector<Control> stops;
  std::vector<Control> readouts;
  std::vector<Table> tables;
};
Screen screen(const Stage& stage);

// Every figure on screen in reading order, in one line: "Credits 5,000; Win 0; Bet 3; Level 1".
std::string figuresSaid(const Stage& stage);

// Controls and figures in one reading order (rows from the top, each from the left).
void readingOrder(std::vector<Control>& cs);
void readingOrder(std::vector<const Control*>& cs);

// Buttons shown on the stage that the names table does not know, by id: each should have a row.
std::vector<std::string> unnamedButtons(const Stage& stage);

}  // namespace vm::access
