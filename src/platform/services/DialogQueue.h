#pragma once
// Native dialogs one after another. A dialog asked for while another is open waits for it: each is
// shown when the one before it has been answered, and each answer goes to the caller that asked
// for that dialog, so two "No Credits" gifts in a row are two dialogs and two gifts. The front ends
// present the dialog at the front their own way (a log line, a message box, a page element).
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/Services.h"

namespace vm {

class DialogQueue : public Dialogs {
 public:
  struct Dialog {
    std::string title, message;
    std::vector<std::string> buttons;  // two for a yes/no question, one for a confirmation
    std::function<void(const std::string&)> done;
  };

  void yesNo(const std::string& title, const std::string& message, const std::string& yes, const std::string& no,
             std::function<void(const std::string&)> done) override;
  void confirm(const std::string& title, const std::string& message, const std::string& button,
               std::function<void()> dismissed) override;
  // Closes the shown dialog and drops the waiting ones, none of them answered.
  void closeAll() override;

  bool isOpen() const { return !queue_.empty(); }
  // The dialog on show; null when none is open.
  const Dialog* shown() const { return queue_.empty() ? nullptr : &queue_.front(); }
  // Dialogs open or waiting.
  std::size_t count() const { return queue_.size(); }
  // Answers the shown dialog and shows the next; false when none is open or it has no such button.
  bool answer(const std::string& label);

 protected:
  // The dialog has come to the front and is to be shown.
  virtual void present(const Dialog&) {}
  // The shown dialog goes: answered, or closed unanswered (`answered` false).
  virtual void withdraw(const Dialog&, bool /*answered*/) {}

 private:
  void ask(Dialog d);
  void showNext();

  std::deque<Dialog> queue_;
  bool presented_ = false;  // whether present() has been called for the front dialog
};

}  // namespace vm
