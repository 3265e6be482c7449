/*
 * Turns a run of storage failures into a few log lines and spaces out retries. The first failure
 * returns its text at once; later ones are counted until failed() or tick() finds the interval
 * over, and succeeded() reports any remainder before ending the run.
 */
#include "failures.h"

#include <algorithm>

namespace velmora::scores {

std::string FailureLog::failed(std::string_view what, std::int64_t now) {
  last_ = std::string(what);
  ++total_;
  if (!failing_) {
    failing_ = true;
    since_ = now;
    lastLine_ = now;
    unsaid_ = 0;
    total_ = 1;
    return last_;
  }
  ++unsaid_;
  return tick(now);
}

std::string FailureLog::tick(std::int64_t now) {
  if (!failing_ || unsaid_ == 0 || now - lastLine_ < everyMs_) return "";
  return summary(now);
}

std::string FailureLog::summary(std::int64_t now) {
  std::string line = last_ + " (" + std::to_string(unsaid_) + (unsaid_ == 1 ? " more failure" : " more failures") +
                     " in the last " + std::to_string((now - lastLine_ + 500) / 1000) + " s)";
  lastLine_ = now;
  unsaid_ = 0;
  return line;
}

std::string FailureLog::succeeded(std::int64_t now) {
  if (!failing_) return "";
  std::string line;
  if (unsaid_ > 0) line = summary(now) + "\n";
  line += "storage works again after " + std::to_string(total_) + (total_ == 1 ? " failure" : " failures") +
          " in " + std::to_string((now - since_ + 500) / 1000) + " s";
  failing_ = false;
  unsaid_ = 0;
  total_ = 0;
  return line;
}

void Backoff::failed(std::int64_t now) {
  // With the defaults the waits run 100, 200, 400, 800, 1600, 3200, then 5000 ms, since 6400
  // passes the cap.
  delay_ = delay_ == 0 ? firstMs_ : std::min(capMs_, delay_ * 2);
  next_ = now + delay_;
}

}  // namespace velmora::scores
