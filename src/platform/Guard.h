#pragma once
// The last line of defence of the one game thread: every timer, tween completion, frame handler,
// tap and service notice runs through `guarded`, so a state the game did not expect is logged and
// play goes on instead of the exception unwinding out of the event loop with a bet already taken.
#include <functional>
#include <string>

namespace vm {

// Runs fn; an exception it throws is reported (with `where`) and swallowed.
void guarded(const char* where, const std::function<void()>& fn);

// Where reports go: standard error by default. Tests install their own to fail on any report.
using FaultReporter = std::function<void(const std::string& where, const std::string& what)>;
void setFaultReporter(FaultReporter reporter);
// Reports made since the start of the process.
long faultCount();

}  // namespace vm
