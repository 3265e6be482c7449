#include "platform/services/DialogQueue.h"

#include <algorithm>
#include <utility>

namespace vm {

void DialogQueue::yesNo(const std::string& title, const std::string& message, const std::string& yes,
                        const std::string& no, std::function<void(const std::string&)> done) {
  ask(Dialog{title, message, {yes, no}, std::move(done)});
}

void DialogQueue::confirm(const std::string& title, const std::string& message, const std::string& button,
                          std::function<void()> dismissed) {
  ask(Dialog{title, message, {button}, [d = std::move(dismissed)](const std::string&) {
               if (d) d();
             }});
}

void DialogQueue::ask(Dialog d) {
  queue_.push_back(std::move(d));
  showNext();
}

void DialogQueue::showNext() {
  if (presented_ || queue_.empty()) return;
  presented_ = true;
  present(queue_.front());
}

void DialogQueue::closeAll() {
  if (queue_.empty()) return;
  // Taken out first: whatever withdraw() does, no answer of these dialogs can reach anyone.
  std::deque<Dialog> gone;
  gone.swap(queue_);
  const bool wasShown = std::exchange(presented_, false);
  if (wasShown) withdraw(gone.front(), false);
}

bool DialogQueue::answer(const std::string& label) {
  if (queue_.empty()) return false;
  const auto& buttons = queue_.front().buttons;
  if (std::find(buttons.begin(), buttons.end(), label) == buttons.end()) return false;
  Dialog d = std::move(queue_.front());
  queue_.pop_front();
  presented_ = false;
  withdraw(d, true);
  // The answer may ask for another dialog (shown at once when none waits) or close them all.
  if (d.done) d.done(label);
  showNext();
  return true;
}

}  // namespace vm
