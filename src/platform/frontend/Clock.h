#pragma once
// The device's wall clock as every front end keeps it: the system's local time until a script, a
// screenshot or a recording pins it to a moment, from which it runs with the stage's clock (so a
// replay reads the same moments, and a scripted run plays at a fixed date).
#include "platform/motion/Motion.h"
#include "platform/services/Services.h"

namespace vm::frontend {

class PinnableClock : public WallClock {
 public:
  // The platform's own local time, to the millisecond.
  using SystemTime = DateTime (*)();
  PinnableClock(const Motion& motion, SystemTime system) : motion_(motion), system_(system) {}
  DateTime now() const override;
  void pin(const DateTime& at);
  // The system's own local time, pinned or not.
  DateTime system() const { return system_(); }

 private:
  const Motion& motion_;
  SystemTime system_;
  bool pinned_ = false;
  DateTime base_;
  Micros pinnedAt_ = 0;
};

}  // namespace vm::frontend
