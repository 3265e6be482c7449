#pragma once
// Rewarded double time: a rewarded video watched to its end doubles every spin win for 60
// seconds, counted down on the machine whose video button started it.
#include <memory>
#include <optional>

#include "machine/MachineScreen.h"
#include "platform/Inspect.h"
#include "shell/ShellContext.h"

namespace vm {

class DoubleTime {
 public:
  // shared.doubleTimerActive is what the machines read when they pay.
  DoubleTime(const ShellContext& ctx, ShellShared& shared) : ctx_(ctx), shared_(shared) {}
  ~DoubleTime() { doubleCountTimer_.cancel(); }
  DoubleTime(const DoubleTime&) = delete;
  DoubleTime& operator=(const DoubleTime&) = delete;

  // The machine whose video button asked for the video: it shows the countdown.
  void videoAskedBy(const std::shared_ptr<MachineScreen>& m) { lastMachinePlayed_ = m; }
  // The ad manager's report: catalogue::kDoubleTimeGrant starts (or restarts) 60 seconds of double time.
  void onVideoAdFinished(double value);
  // One second of double time has passed.
  void startCountDown();

  void inspect(Fields& f) const;  // doubleTimeLeft, lastMachinePlayed

 private:
  const ShellContext& ctx_;
  ShellShared& shared_;
  std::shared_ptr<MachineScreen> lastMachinePlayed_;
  std::optional<double> doubleTimeLeft_;
  MotionHandle doubleCountTimer_;
};

}  // namespace vm
