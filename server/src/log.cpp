/*
 * Builds each line in full before taking the mutex, then writes it to the log or to the access
 * log. The one mutex guards both sinks, so reopen() can exchange a descriptor while no other
 * thread is writing to it. Until open() is called the log goes to standard error and the access
 * log is off.
 */
#include "log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace vm::scores::log {

namespace {

// A file written with one write() per line, so lines of several threads and
// processes never mix (O_APPEND).
struct Sink {
  std::string path;  // "" for standard error
  int fd = 2;
};

std::mutex mutex;
Sink main;
// A descriptor of -1 means that there is no access log.
Sink accessLog{"", -1};

int openFile(const std::string& path) {
  // O_CREAT makes a new file when the old one has been moved away, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

// write() may take only part of a line, so the loop goes on from `done`. Callers hold the mutex,
// which keeps other threads out between the parts.
void writeAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to say it
    done += static_cast<std::size_t>(n);
  }
}

const char* name(Level level) {
  switch (level) {
    case Level::kInfo: return "INFO";
    case Level::kWarn: return "WARN";
    case Level::kError: return "ERROR";
  }
  return "INFO";
}

// The trimming works on `out` as a whole: "failed\n" ends as "failed", and an empty message also
// loses the space after the prefix.
void appendFlat(std::string& out, std::string_view text) {
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

}  // namespace

std::string now() {
  auto t = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  std::tm parts{};
  ::gmtime_r(&secs, &parts);
  char text[40];
  std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  // Padded to three digits, so 7 ms becomes ".007Z" and times sort as text.
  std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(ms));
  return text;
}

void open(const std::string& logFile, const std::string& accessFile) {
  std::lock_guard lock(mutex);
  // openFile runs before the assignment, so if it throws the sink is unchanged. If only the access
  // file fails, the log has already moved to its new file.
  if (!logFile.empty()) main = Sink{logFile, openFile(logFile)};
  if (!accessFile.empty()) accessLog = Sink{accessFile, openFile(accessFile)};
}

void reopen() {
  std::string failed;
  {
    std::lock_guard lock(mutex);
    for (Sink* sink : {&main, &accessLog}) {
      if (sink->path.empty()) continue;
      try {
        // The new file is opened before the old one is closed; on failure the sink still has a
        // working descriptor.
        int fd = openFile(sink->path);
        ::close(sink->fd);
        sink->fd = fd;
      } catch (const std::exception& e) {
        failed += failed.empty() ? e.what() : std::string("; ") + e.what();
      }
    }
  }
  // The lock has been released by here. say() takes the same mutex, which is not recursive, so
  // reporting inside the block would deadlock.
  if (failed.empty()) {
    info("log files opened again");
  } else {
    error("log files not opened again, the old ones stay: " + failed);
  }
}

void say(Level level, std::string_view message) {
  std::string line = now();
  line += ' ';
  line += name(level);
  line += " velmora-scores: ";
  appendFlat(line, message);
  line += '\n';
  std::lock_guard lock(mutex);
  writeAll(main.fd, line);
}

bool accessOn() {
  std::lock_guard lock(mutex);
  return accessLog.fd >= 0;
}

void access(std::string_view client, std::string_view method, std::string_view path, int status, std::size_t bytes,
            std::int64_t micros) {
  std::string line = now();
  line += ' ';
  line += client;
  line += ' ';
  line += method;
  line += ' ';
  // The path as sent, but never a line break or a space that would make
  // the fields ambiguous (the head parser refuses both anyway).
  for (char c : path) line += (c == ' ' || c == '\n' || c == '\r') ? '_' : c;
  line += ' ' + std::to_string(status) + ' ' + std::to_string(bytes) + ' ';
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.3fms", static_cast<double>(micros) / 1000.0);
  line += ms;
  line += '\n';
  std::lock_guard lock(mutex);
  // Tested again under the lock, so a call without an access log does nothing.
  if (accessLog.fd >= 0) writeAll(accessLog.fd, line);
}

}  // namespace vm::scores::log
