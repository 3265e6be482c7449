/*
 * Builds a lobby page and draws the profile's credits and level on it. The constructor places the
 * page, fits it to the display, and gives the tiles their names, badges and tap handlers from the
 * level stored at that moment. Main calls updateLevel afterwards, which redraws only the number
 * and the bar, so a tile unlocked later opens with the next lobby built.
 */
#include "shell/Lobby.h"

#include "catalogue/machines.h"
#include "catalogue/progression.h"
#include "platform/Text.h"
#include "shell/Layout.h"

namespace vm {

Lobby::Lobby(const ShellContext& ctx, std::function<void(int)> openMachine, std::function<void()> openSettings)
    : ctx_(ctx) {
  page_ = ctx_.art.makeOrEmpty("lobby");
  page_->x = layout::kCentreX;
  ctx_.place(page_);
  layOut();
  // Hidden until HourlyBonus finds the bonus ready or its countdown ticks for the first time.
  if (auto p = page_->find("hourlyBonusMc")) p->visible = false;
  showCredits();
  wireTiles(openMachine);
  if (auto b = page_->childAs<Button>("settingsBtn")) b->onTap = std::move(openSettings);
}

void Lobby::layOut() {
  const int w = ctx_.stage.deviceWidth(), h = ctx_.stage.deviceHeight();
  if (layout::isReferenceTall(w, h)) {
    if (auto p = page_->find("hourlyBonusMc")) {
      p->x = layout::kReferenceHourlyBonusX;
      p->y = layout::kReferenceHourlyBonusY;
    }
    if (auto p = page_->find("hourlyBg")) p->y = layout::kReferenceHourlyBgY;
    if (auto p = page_->find("iconHolder")) p->y = layout::kReferenceIconHolderY;
  } else if (layout::isTall(w, h)) {
    // Multiplied rather than set, so the artwork's own scale is kept.
    page_->scaleY *= layout::kTallStretch;
  }
}

void Lobby::wireTiles(const std::function<void(int)>& openMachine) {
  const auto level = ctx_.profile().number("levelNumber");
  for (const catalogue::Unlock& t : catalogue::machineUnlocks) {
    // Without a stored level only the tiles of level 0 are open.
    const bool open = t.level == 0 || (level && *level >= t.level);
    if (auto tile = page_->childAs<Button>("iconHolder/game" + std::to_string(t.tile))) {
      // A screen reader hears the machine's name and, on a locked tile, its padlock's words.
      if (const catalogue::MachineTable* m = catalogue::machineByNumber(t.machine))
        tile->accessName = open ? std::string(m->name)
                                : std::string(m->name) + ", locked, unlocks at level " + std::to_string(t.level);
    }
    if (!open) continue;
    if (auto badge = page_->childAs<Clip>("iconHolder/lockedOrUnlocked" + std::to_string(t.tile))) badge->gotoFrame(2);
    if (auto tile = page_->childAs<Button>("iconHolder/game" + std::to_string(t.tile))) {
      const int machine = t.machine;
      // The function is copied into the handler, because the reference does not outlive the
      // constructor and the tile does.
      tile->onTap = [openMachine, machine] { openMachine(machine); };
    }
  }
}

void Lobby::updateLevel() {
  ProfileStore& so = ctx_.profile();
  auto mask = page_->find("levelBar/levelMask");
  if (mask) mask->scaleX = 0;
  if (!so.number("levelNumber")) {
    so.set("levelNumber", 1.0);
    so.flush();
  }
  const double level = *so.number("levelNumber");
  if (auto t = page_->childAs<TextField>("levelNumberDisplay")) t->text = shortestDecimal(level);
  // Half of the diamonds required gives 0.5, and an unset count leaves the bar empty.
  if (mask) mask->scaleX = so.number("diamond").value_or(0) / catalogue::diamondsRequired(level);
}

}  // namespace vm
