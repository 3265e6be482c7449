/*
 * Runs the page engine as a child process and talks to it in text lines over two pipes, one for
 * commands and one for events. The first open() spawns the child and waits for its answer to
 * "start"; later opens reuse it until close() is called or its event pipe ends. Events are read
 * when pump() is called or while a reply is awaited, and callbacks run inside those same calls. A
 * closed child moves from pid_ to ending_, where it stays until reap() collects it.
 */
#include "platform/desktop/RemotePage.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>

#include "platform/desktop/PageMessages.h"

extern char** environ;

namespace vm::desktop {

RemotePage::~RemotePage() {
  close();
  // A page process that does not quit within a second is stopped.
  for (int i = 0; i < 100 && !ending_.empty(); ++i) {
    reap(false);
    if (!ending_.empty()) usleep(10000);
  }
  // Whatever is still in ending_ has not been collected, so its process number cannot have passed
  // to another program.
  for (pid_t p : ending_) kill(p, SIGKILL);
  reap(true);
}

// Starts no process: it keeps the parent window for spawn() and checks that the program can be
// executed.
bool RemotePage::start(unsigned long parent) {
  parent_ = parent;
  if (access(program_.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "velmora: no web page engine (%s); the leaderboard stays closed\n", program_.c_str());
    return false;
  }
  return true;
}

bool RemotePage::spawn() {
  int commands[2], events[2];
  if (pipe2(commands, O_CLOEXEC) != 0) return false;
  if (pipe2(events, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return false;
  }
  // A page process that ends on its own leaves its pipe closed, never a signal that ends the game.
  std::signal(SIGPIPE, SIG_IGN);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child reads commands on descriptor 0 and writes events on 3, which leaves its standard
  // output out of the protocol. These copies survive the exec, while the O_CLOEXEC originals
  // close.
  posix_spawn_file_actions_adddup2(&files, commands[0], 0);
  posix_spawn_file_actions_adddup2(&files, events[1], 3);
  std::string game = std::to_string(getpid());
  char* argv[] = {program_.data(), game.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program_.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  ::close(commands[0]);
  ::close(events[1]);
  if (rc != 0) {
    ::close(commands[1]);
    ::close(events[0]);
    std::fprintf(stderr, "velmora: cannot start %s; the leaderboard stays closed\n", program_.c_str());
    return false;
  }
  pid_ = pid;
  toPage_ = commands[1];
  fromPage_ = events[0];
  // A read that finds nothing must return at once, or pump() would stall the main loop.
  fcntl(fromPage_, F_SETFL, O_NONBLOCK);
  buffer_.clear();
  send("start " + std::to_string(parent_));
  std::string started;
  // Blocks for up to ten seconds; any answer but "1" counts as a failed start, and close() then
  // retires the child.
  if (!receive(10000, "started", &started) || started != "1") {
    close();
    return false;
  }
  return true;
}

void RemotePage::send(const std::string& line) {
  if (toPage_ < 0) return;
  const std::string out = line + "\n";
  // A pipe may take only part of a line, so the rest is sent from where the last write stopped.
  for (std::size_t at = 0; at < out.size();) {
    const ssize_t n = write(toPage_, out.data() + at, out.size() - at);
    if (n <= 0) return;  // the page process is gone; pump() notices
    at += static_cast<std::size_t>(n);
  }
}

bool RemotePage::receive(int waitMs, const std::string& awaited, std::string* reply) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::vector<Key> keys;
  bool loaded = false, found = false, gone = false;
  for (bool first = true; fromPage_ >= 0 && !found && !gone; first = false) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // The first pass ignores the deadline, so waitMs 0 still polls once; after one chunk pump() is
    // done and leaves the rest for its next call.
    if (!first && left.count() <= 0) break;
    pollfd p{fromPage_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) {
      if (awaited.empty()) break;
      continue;
    }
    char chunk[4096];
    const ssize_t n = read(fromPage_, chunk, sizeof chunk);
    if (n <= 0) {
      // Zero bytes mean the other end has closed; a negative result is only a failed read, and an
      // awaited reply is tried again until the deadline.
      gone = n == 0;
      if (!gone && awaited.empty()) break;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    // A chunk may end inside a line: from "key menu\nloa" the key is taken and "loa" stays in
    // buffer_ for the next read.
    for (page::Message m; page::next(buffer_, m);) {
      if (m.verb == "key")
        keys.push_back(m.rest == "menu" ? Key::Menu : Key::Back);
      else if (m.verb == "loaded")
        loaded = true;
      else if (m.verb == "text")
        text_ = page::unescaped(m.rest);
      if (!awaited.empty() && m.verb == awaited) {
        if (reply) *reply = m.rest;
        found = true;
      }
    }
  }
  if (gone) {
    // The page process ended of itself (its display went, it crashed): the page is closed.
    std::fprintf(stderr, "velmora: the leaderboard's page process ended\n");
    close();
  }
  // Last, out of the reading: a key may close the page.
  if (loaded && onLoaded) onLoaded();
  for (Key k : keys)
    if (onKey) onKey(k);
  return found;
}

void RemotePage::open(const std::string& url) {
  if (!pid_ && !spawn()) return;
  text_.clear();
  send("open " + url);
}

void RemotePage::place(int x, int y, int w, int h, double zoom) {
  send("place " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) +
       " " + std::to_string(zoom));
}

void RemotePage::hide() { send("hide"); }

void RemotePage::close() {
  if (!pid_) return;
  // Must go out before the pipe is closed and toPage_ becomes -1, after which send() does nothing.
  send("quit");
  ::close(toPage_);
  ::close(fromPage_);
  toPage_ = fromPage_ = -1;
  ending_.push_back(pid_);
  pid_ = 0;
  text_.clear();
  buffer_.clear();
  reap(false);
}

void RemotePage::pump() {
  reap(false);
  if (pid_) receive(0);
}

bool RemotePage::captureParent(const std::string& pngPath) {
  if (!pid_) return false;
  send("capture " + pngPath);
  std::string saved;
  // Waits up to ten seconds, handling other events meanwhile; a timeout or any answer but "1"
  // gives false.
  return receive(10000, "captured", &saved) && saved == "1";
}

void RemotePage::reap(bool wait) {
  for (auto it = ending_.begin(); it != ending_.end();) {
    // Zero means still running; a collected child and an error both drop the entry, so an
    // uncollectable number is not kept forever.
    if (waitpid(*it, nullptr, wait ? 0 : WNOHANG) != 0)
      it = ending_.erase(it);
    else
      ++it;
  }
}

}  // namespace vm::desktop
