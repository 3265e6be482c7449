#pragma once
// The lobby: nine machine tiles, unlocked by level, the credits, the level bar and the settings
// button. Each visit builds a new lobby page; the hourly bonus shows inside it (HourlyBonus).
#include <functional>

#include "shell/ShellContext.h"

namespace vm {

class Lobby {
 public:
  // Puts a new lobby page on top of the screens shown. Tiles of unlocked machines open their
  // machine (by class number) through openMachine; the settings button calls openSettings.
  Lobby(const ShellContext& ctx, std::function<void(int machine)> openMachine, std::function<void()> openSettings);

  const DisplayPtr& page() const { return page_; }
  // The level number and the bar's fill of diamonds toward the next level (level 1 when unset).
  void updateLevel();
  void showCredits() const { ctx_.showBalance(page_, "totalCredits"); }

 private:
  void layOut();
  void wireTiles(const std::function<void(int)>& openMachine);

  const ShellContext& ctx_;
  DisplayPtr page_;
};

}  // namespace vm
