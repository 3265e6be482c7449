#pragma once
// Notifications as a front end without a system scheduler keeps them: each one due by the wall
// clock, checked from the main loop (pump), shown the platform's way and told to the game. A
// repeating one that fell due several times while nobody pumped shows once and goes on from its
// next moment after now.
#include <cstdint>
#include <map>
#include <string>

#include "platform/services/Services.h"

namespace vm::frontend {

class TimedNotifications : public Notifications {
 public:
  explicit TimedNotifications(const WallClock& clock) : clock_(clock) {}
  // repeat: "minute", "hour", "week", anything else a day.
  void schedule(int id, const DateTime& first, const std::string& repeat, const std::string& title,
                const std::string& message) override;
  void cancel(int id) override { due_.erase(id); }
  void cancelAll() override { due_.clear(); }
  // Shows the notifications that are due and tells the game.
  void pump();

 protected:
  // Puts one in front of the player (a desktop notification, the browser's).
  virtual void show(const std::string& title, const std::string& message) = 0;

 private:
  struct Entry {
    DateTime next;
    std::int64_t periodMs;
    std::string title, message;
  };
  const WallClock& clock_;
  std::map<int, Entry> due_;
};

}  // namespace vm::frontend
