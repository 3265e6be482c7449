/*
 * Gives the system's time until pinned, then the pinned moment plus stage time, converted from
 * microseconds to milliseconds.
 */
#include "platform/frontend/Clock.h"

namespace vm::frontend {

DateTime PinnableClock::now() const {
  if (pinned_) return DateTime{base_.ms + (motion_.now() - pinnedAt_) / 1000};
  return system_();
}

void PinnableClock::pin(const DateTime& at) {
  pinned_ = true;
  base_ = at;
  pinnedAt_ = motion_.now();
}

}  // namespace vm::frontend
