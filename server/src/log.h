// The server's log and its access log: one line per event, each with an
// RFC 3339 time (UTC, milliseconds) and a level, to standard error or to a
// file given with --log-file. reopen() (on SIGHUP) opens the files again by
// name, so logrotate can move them away. Any thread may write; a line is
// written whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vm::scores::log {

enum class Level { kInfo, kWarn, kError };

// "" keeps standard error. Throws std::runtime_error when a file cannot be opened.
void open(const std::string& logFile, const std::string& accessFile);
// Opens both files again; a file that cannot be opened keeps the old one
// (and says so).
void reopen();

// One line. Line breaks inside `message` become spaces.
void say(Level level, std::string_view message);
inline void info(std::string_view message) { say(Level::kInfo, message); }
inline void warn(std::string_view message) { say(Level::kWarn, message); }
inline void error(std::string_view message) { say(Level::kError, message); }

// Whether --access-log was given.
bool accessOn();
// One request: client, method, path (as sent), status, bytes of the answer,
// time from its first byte to the answer.
void access(std::string_view client, std::string_view method, std::string_view path, int status, std::size_t bytes,
            std::int64_t micros);

// Now as 2026-12-26T02:43:02.123Z.
std::string now();

}  // namespace vm::scores::log
