/*
 * Keeps one pending entry per id and, on each pump, shows those whose time has come, moves them
 * past now and then passes their ids to the game's handler.
 */
#include "platform/frontend/Notifications.h"

#include <vector>

#include "platform/Guard.h"

namespace vm::frontend {

void TimedNotifications::schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                                  const std::string& message) {
  constexpr std::int64_t kMinute = 60000, kHour = 60 * kMinute, kDay = 24 * kHour;
  const std::int64_t period = repeat == "minute" ? kMinute
                              : repeat == "hour" ? kHour
                              : repeat == "week" ? 7 * kDay
                                                 : kDay;
  // Scheduling an id again replaces its pending entry.
  due_[id] = Entry{first, period, title, message};
}

void TimedNotifications::pump() {
  const DateTime now = clock_.now();
  std::vector<int> fired;
  // A minute entry due at 12:00:00 and pumped at 12:02:30 shows once, then steps to 12:03:00.
  for (auto& [id, e] : due_) {
    if (now < e.next) continue;
    show(e.title, e.message);
    while (e.next <= now) e.next.ms += e.periodMs;
    fired.push_back(id);
  }
  // The game hears of them after the loop: its handler may schedule or cancel others.
  for (int id : fired)
    if (onNotification) guarded("notification", [&] { onNotification(id); });
}

}  // namespace vm::frontend
