#include "machine/Progression.h"

#include <algorithm>

#include "catalogue/progression.h"
#include "platform/Credits.h"

namespace vm {

void earnDiamonds(ProfileStore& so, long long bet) {
  so.set("diamond", so.number("diamond").value_or(0) + catalogue::diamondsFor(bet));
  so.flush();
}

LevelCheck checkLevel(ProfileStore& so, double required) {
  LevelCheck c{so.number("diamond").value_or(0), so.number("levelNumber").value_or(1), false};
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

}  // namespace vm
