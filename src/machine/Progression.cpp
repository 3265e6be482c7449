/*
 * Keeps diamonds and level in the profile store and moves a level bar's requirement along behind
 * them. A check spends stored diamonds on a level, and after a level-up levelUpShown has to run
 * before the next requirement applies.
 */
#include "machine/Progression.h"

#include <algorithm>

#include "catalogue/progression.h"
#include "platform/Credits.h"

namespace vm {

namespace {
double storedLevel(const ProfileStore& so) { return so.number("levelNumber").value_or(1); }
}  // namespace

void earnDiamonds(ProfileStore& so, long long bet) {
  so.set("diamond", so.number("diamond").value_or(0) + catalogue::diamondsFor(bet));
  so.flush();
}

LevelCheck checkLevel(ProfileStore& so, double required) {
  LevelCheck c{so.number("diamond").value_or(0), storedLevel(so), false};
  if (c.diamond >= required) {
    c.diamond -= required;
    c.level += 1;
    c.levelledUp = true;
    so.set("diamond", c.diamond);
    so.set("levelNumber", c.level);
  }
  so.flush();
  return c;
}

std::int64_t levelReward(double level) { return creditsFrom(std::max(1.0, level) * catalogue::kRewardPerLevel); }

bool opensPick(long long countEnds) { return countEnds % catalogue::kCountEndsPerPick == 0; }

void LevelBar::showLevel(double level) { required_ = catalogue::diamondsRequired(level); }

// Has to come before check: while required_ is still 0, a check would complete a level and divide
// by zero.
void LevelBar::open(const ProfileStore& so) { showLevel(storedLevel(so)); }

LevelBar::Shown LevelBar::check(ProfileStore& so) {
  const LevelCheck c = checkLevel(so, required_);
  const Shown shown{c.diamond, c.level, c.diamond / required_, c.levelledUp};
  // With 55 diamonds held to 50, the store keeps 5 and the old requirement stays, so the share is
  // 5 / 50 = 0.1.
  if (!c.levelledUp) showLevel(c.level);
  return shown;
}

LevelBar::Shown LevelBar::levelUpShown(const ProfileStore& so) {
  const double diamond = so.number("diamond").value_or(0), level = storedLevel(so);
  const Shown shown{diamond, level, diamond / required_, false};
  showLevel(level);
  return shown;
}

}  // namespace vm
