#pragma once
// The page engine in a process of its own (velmora-page, src/platform/desktop/webkit): started
// when a page opens, told to quit when it closes, so that the game never maps GTK and WebKit and
// their memory goes with the page. It draws its page in an X child of the game's window as the
// engine in the game's own process would.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/desktop/WebPage.h"

namespace vm::desktop {

class RemotePage : public WebPage {
 public:
  explicit RemotePage(std::string program) : program_(std::move(program)) {}
  ~RemotePage() override;
  RemotePage(const RemotePage&) = delete;
  RemotePage& operator=(const RemotePage&) = delete;

  bool start(unsigned long parent) override;
  void open(const std::string& url) override;
  void place(int x, int y, int w, int h, double zoom) override;
  void hide() override;
  void close() override;
  bool shown() const override { return pid_ > 0; }
  void pump() override;
  std::string pageText() const override { return text_; }
  bool captureParent(const std::string& pngPath) override;

 private:
  bool spawn();
  void send(const std::string& line);
  // Reads what the page process has said, waiting up to `waitMs` for a first message; each line
  // handled, the reply to `awaited` (a message's first word) kept in `reply`.
  bool receive(int waitMs, const std::string& awaited = "", std::string* reply = nullptr);
  void reap(bool wait);

  std::string program_;
  unsigned long parent_ = 0;
  pid_t pid_ = 0;
  int toPage_ = -1, fromPage_ = -1;
  std::string buffer_, text_;
  std::vector<pid_t> ending_;  // processes told to quit, not yet collected
};

}  // namespace vm::desktop
