// velmora-page: the leaderboard's page engine (WebKitPage) in a small process of its own, so that
// GTK and WebKit never map into the game and their memory leaves with the page. The game starts
// it when it opens a page and tells it to quit when the page closes; it ends with the game in any
// case (the kernel kills it when its parent dies).
//
// It talks with the game over two pipes, a line a message (text escaped: \\ and \n):
//   game -> page (stdin):  start XID | open URL | place X Y W H ZOOM | hide | capture PATH | quit
//   page -> game (fd 3):   started 1|0 | key back|menu | loaded | text TEXT | captured 1|0
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "platform/desktop/PageMessages.h"
#include "platform/desktop/WebPage.h"

namespace {

void send(const std::string& line) {
  std::string out = line + "\n";
  for (std::size_t at = 0; at < out.size();) {
    const ssize_t n = write(3, out.data() + at, out.size() - at);
    if (n <= 0) std::_Exit(0);  // the game is gone
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the game, even one killed outright; a game already gone before this line counts too.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc < 2 || getppid() != static_cast<pid_t>(std::atol(argv[1]))) return 1;
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<vm::desktop::WebPage> page(velmora_make_web_page());
  page->onKey = [](vm::Key k) { send(k == vm::Key::Menu ? "key menu" : "key back"); };
  page->onLoaded = [] { send("loaded"); };
  std::string buffer, sentText;
  bool started = false;
  for (;;) {
    // The page's own work at a hundred turns a second, the game's messages in between.
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char chunk[4096];
      const ssize_t n = read(0, chunk, sizeof chunk);
      if (n <= 0) break;  // the game closed its end
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    for (vm::desktop::page::Message m; vm::desktop::page::next(buffer, m);) {
      const std::string& verb = m.verb;
      const std::string& rest = m.rest;
      if (verb == "quit") {
        page.reset();
        return 0;
      }
      if (verb == "start") {
        started = page->start(std::stoul(rest));
        send(started ? "started 1" : "started 0");
        if (!started) return 1;
      } else if (!started) {
        continue;
      } else if (verb == "open") {
        page->open(rest);
      } else if (verb == "place") {
        std::istringstream in(rest);
        int x = 0, y = 0, w = 0, h = 0;
        double zoom = 1;
        if (in >> x >> y >> w >> h >> zoom) page->place(x, y, w, h, zoom);
      } else if (verb == "hide") {
        page->hide();
      } else if (verb == "capture") {
        send(page->captureParent(rest) ? "captured 1" : "captured 0");
      }
    }
    if (started) page->pump();
    if (page->pageText() != sentText) {
      sentText = page->pageText();
      send("text " + vm::desktop::page::escaped(sentText));
    }
  }
  page.reset();
  return 0;
}
