/*
 * Runs callbacks so that an exception ends here: it is counted, then handed to one process-wide
 * reporter, or to standard error when none is set.
 */
#include "platform/Guard.h"

#include <exception>
#include <iostream>

namespace vm {

namespace {
FaultReporter& reporter() {
  static FaultReporter r;
  return r;
}
long& faults() {
  static long n = 0;
  return n;
}
void report(const char* where, const std::string& what) {
  // Counted before the reporter runs, so faultCount() read inside it already includes this fault.
  ++faults();
  if (reporter())
    reporter()(where, what);
  else
    std::cerr << "velmora: " << where << ": " << what << " (ignored; play goes on)\n";
}
}  // namespace

void guarded(const char* where, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    report(where, e.what());
  } catch (...) {
    report(where, "unknown exception");
  }
}

void setFaultReporter(FaultReporter r) { reporter() = std::move(r); }

long faultCount() { return faults(); }

}  // namespace vm
