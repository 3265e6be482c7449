#pragma once
// The game's dialogs drawn in its own window, on top of everything the stage shows, as the web game
// draws them in its page: the screen dimmed, a panel with the title, the message and a button per
// answer. Nothing is started beside the game, so nothing outlives it, and the game goes on drawing
// and ticking while a dialog waits. Dialogs asked for while one is up wait their turn (DialogQueue);
// each answer reaches the one who asked.
#include <optional>
#include <string>
#include <vector>

#include "platform/services/DialogQueue.h"
#include "platform/stage/Stage.h"

namespace vm::desktop {

class WindowDialogs : public DialogQueue {
 public:
  explicit WindowDialogs(Stage& stage) : stage_(stage) {}
  ~WindowDialogs() override;
  WindowDialogs(const WindowDialogs&) = delete;
  WindowDialogs& operator=(const WindowDialogs&) = delete;

  // A press or release at a point in device pixels while a dialog is up: a button pressed and
  // released under the finger answers. Everything else under the dim is the dialog's and does nothing.
  void press(double px, double py);
  void release(double px, double py);
  // The back key answers the last button (the "no", or the only one); Return answers the first.
  void back() { answerAt(false); }
  void accept() { answerAt(true); }
  // Keeps the dialog above whatever came onto the stage after it (a test ad's card).
  void pump();
  // Where the shown dialog's button of that label is, in device pixels.
  std::optional<Rect> buttonRect(const std::string& label) const;

 protected:
  void present(const Dialog& d) override { build(d); }
  void withdraw(const Dialog&, bool) override { takeDown(); }

 private:
  void answerAt(bool first);
  void build(const Dialog& d);
  void takeDown();
  std::shared_ptr<Button> buttonAt(double px, double py) const;
  Stage& stage_;
  DisplayPtr layer_;  // the front dialog's picture on the stage
  std::vector<std::shared_ptr<Button>> buttons_;
  std::shared_ptr<Button> pressed_;
};

}  // namespace vm::desktop
