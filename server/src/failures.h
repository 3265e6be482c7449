// Keeping a failing database from flooding the log or being hammered: a
// failure is said once, then counted, with one line every few seconds while
// it lasts; reconnects wait longer after each failed one, up to a cap.
// Neither reads a clock: the caller passes the time, so tests can too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::scores {

class FailureLog {
 public:
  explicit FailureLog(std::int64_t everyMs = 5000) : everyMs_(everyMs) {}

  // A failure at `now`: the line to log now, or "" when it is only counted
  // (a line saying how many came is due within `everyMs`).
  std::string failed(std::string_view what, std::int64_t now);
  // A success: after failures, the line that says they are over, else "".
  std::string succeeded(std::int64_t now);
  // Called from time to time: the line with the count of failures not said
  // yet, once `everyMs` has passed since the last line, else "".
  std::string tick(std::int64_t now);

 private:
  std::string summary(std::int64_t now);

  std::int64_t everyMs_;
  bool failing_ = false;
  std::int64_t since_ = 0;       // the first failure of this run of them
  std::int64_t lastLine_ = 0;    // when a line was last said
  std::uint64_t unsaid_ = 0;     // failures since that line
  std::uint64_t total_ = 0;      // failures since the first
  std::string last_;             // the latest failure's text
};

class Backoff {
 public:
  Backoff(std::int64_t firstMs = 100, std::int64_t capMs = 5000) : firstMs_(firstMs), capMs_(capMs) {}

  // Whether an attempt may be made at `now`.
  bool ready(std::int64_t now) const { return now >= next_; }
  // A failed attempt: the next waits twice as long as the last, up to the cap.
  void failed(std::int64_t now);
  void succeeded() {
    delay_ = 0;
    next_ = 0;
  }
  std::int64_t delayMs() const { return delay_; }

 private:
  std::int64_t firstMs_;
  std::int64_t capMs_;
  std::int64_t delay_ = 0;
  std::int64_t next_ = 0;
};

}  // namespace velmora::scores
