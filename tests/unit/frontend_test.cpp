/*
 * Checks the wall clock and the timed notifications against stage time that is moved by hand, so
 * nothing waits for real time. A fixed function stands in for the system's clock, and once pinned
 * the clock follows the stage's motion. The notification test moves the stage, clears the records
 * and then pumps at each step, so every comparison covers that step alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/frontend/Clock.h"
#include "platform/frontend/Notifications.h"

namespace vm::frontend {
namespace {

const DateTime kStart = DateTime::fromCivil(2026, 3, 1, 9, 0, 0);
DateTime fixedSystem() { return kStart; }

TEST(PinnableClock, ReadsTheSystemUntilPinnedThenRunsWithTheStage) {
  Motion motion;
  PinnableClock clock(motion, fixedSystem);
  motion.advance(5000);
  EXPECT_EQ(clock.now(), kStart);  // the system's, whatever the stage's clock does
  const DateTime at = DateTime::fromCivil(2026, 1, 1, 12, 0, 0);
  clock.pin(at);
  // The 5000 ms before the pin don't count, and the 0.4 is dropped: the result is the pinned time
  // plus 1500.
  motion.advance(1500.4);
  EXPECT_EQ(clock.now().ms, at.ms + 1500);
  EXPECT_EQ(clock.system(), kStart);
}

class ShownNotifications : public TimedNotifications {
 public:
  using TimedNotifications::TimedNotifications;
  void requestPermission() override {}
  std::vector<std::string> shown;

 protected:
  void show(const std::string& title, const std::string&) override { shown.push_back(title); }
};

TEST(TimedNotifications, EachDueOnceByTheWallClockAndRepeatsFromAfterNow) {
  Motion motion;
  PinnableClock clock(motion, fixedSystem);
  clock.pin(kStart);
  ShownNotifications n(clock);
  std::vector<int> told;
  n.onNotification = [&](int id) {
    told.push_back(id);
    if (id == 3) throw std::runtime_error("a handler that fails");  // reported, and play goes on
  };
  constexpr double kMinute = 60000;
  n.schedule(1, DateTime{kStart.ms + 60 * 60000}, "hour", "hourly", "");
  n.schedule(2, DateTime{kStart.ms + 30000}, "minute", "minutely", "");
  n.schedule(3, DateTime{kStart.ms + 90 * 60000}, "day", "daily", "");
  struct Step {
    double toMinute;
    std::vector<std::string> shown;
    std::vector<int> told;
  };
  // The minutely one keeps to the half minute: after the pump at 65 it is next due at 65.5, so
  // 65.4 shows nothing and 66 shows it.
  const Step steps[] = {
      {0.25, {}, {}},
      {0.5, {"minutely"}, {2}},
      {0.9, {}, {}},
      // An hour and five minutes in: the hourly one once, the minutely one once for the many
      // minutes it missed.
      {65, {"hourly", "minutely"}, {1, 2}},
      {65.4, {}, {}},
      {66, {"minutely"}, {2}},
      {90, {"minutely", "daily"}, {2, 3}},
      {91, {"minutely"}, {2}},
  };
  for (const Step& s : steps) {
    motion.advanceTo(msToMicros(s.toMinute * kMinute));
    n.shown.clear();
    told.clear();
    n.pump();
    EXPECT_EQ(n.shown, s.shown) << "at minute " << s.toMinute;
    EXPECT_EQ(told, s.told) << "at minute " << s.toMinute;
  }
  n.cancel(2);
  // The hourly one, first due at minute 60, is due again at 120; the cancelled minutely one must
  // stay silent.
  motion.advanceTo(msToMicros(125 * kMinute));
  n.shown.clear();
  n.pump();
  EXPECT_EQ(n.shown, std::vector<std::string>{"hourly"});
  n.cancelAll();
  motion.advanceTo(msToMicros(48 * 60 * kMinute));
  n.shown.clear();
  n.pump();
  EXPECT_TRUE(n.shown.empty());
}

}  // namespace
}  // namespace vm::frontend
