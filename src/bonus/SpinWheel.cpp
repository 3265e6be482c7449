/*
 * Runs one opening of the prize wheel: reaching the stage starts the idle animations and arms the
 * button, and the tap draws the segment and hands its prize to the host before the disc moves. The
 * turn therefore only shows a result already settled. Its end, or a timer of the same length when
 * the artwork has no disc, leads to spinOver, which has the host remove the wheel.
 */
#include "bonus/SpinWheel.h"

#include <cmath>

#include "catalogue/bonus.h"
#include "platform/Text.h"

namespace vm {

std::shared_ptr<SpinWheel> SpinWheel::create(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art) {
  std::shared_ptr<SpinWheel> w(new SpinWheel(machine, art));
  std::weak_ptr<SpinWheel> weak = w;
  // The wheel owns this view, so a strong capture would form a cycle and keep both alive. Setup
  // waits for the stage because weak_from_this is still empty inside the constructor.
  w->view_->onAddedToStage = [weak] {
    if (auto me = weak.lock()) me->meOnStage();
  };
  return w;
}

SpinWheel::SpinWheel(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art) : prnt_(machine) {
  view_ = art.makeOrEmpty("spinWheel");
}

void SpinWheel::meOnStage() {
  auto host = prnt_.lock();
  if (!host) return;
  Motion& motion = host->motion();
  TweenOptions endless;
  endless.repeat = -1;
  endless.ease = ease::linear;
  if (auto roller = view_->find("roller")) motion.tween(roller, 2000, {{Prop::Rotation, 360, true}}, endless);
  if (auto light = view_->find("spinWheelLight/light1")) {
    TweenOptions blink = endless;
    blink.yoyo = true;
    motion.tween(light, 2000, {{Prop::Alpha, 0}}, blink);
  }
  if (auto btn = view_->childAs<Button>("spinWheelBtn")) {
    std::weak_ptr<SpinWheel> weak = weak_from_this();
    btn->onTap = [weak] {
      if (auto me = weak.lock()) me->spinTheWheel();
    };
  }
}

void SpinWheel::spinTheWheel() {
  if (spun_) return;  // one spin per opening
  spun_ = true;
  if (auto btn = view_->childAs<Button>("spinWheelBtn")) btn->onTap = nullptr;
  auto host = prnt_.lock();
  if (!host) return;
  // The draw must stay below 1 to keep the index within 0 to 11. A draw of 0.5 gives segment 6,
  // which pays 10 and turns the disc to 4 * 360 + 197 = 1637 degrees.
  winId_ = static_cast<int>(std::floor(12 * host->bonusServices().random->next()));
  const auto segment = static_cast<std::size_t>(winId_);
  host->wheelSpun(catalogue::spinWinArray[segment]);
  auto self = shared_from_this();
  TweenOptions turn;
  turn.ease = ease::backOutWheel;
  // The turn holds the machine until it ends, so the prize is always reported.
  turn.onComplete = [self, host] { self->spinOver(); };
  if (auto disc = view_->find("wheel"))
    host->motion().tween(disc, catalogue::kWheelTurnMs,
                         {{Prop::Rotation, catalogue::kWheelTurns * 360 + catalogue::spinPosArray[segment]}}, turn);
  else
    host->motion().after(catalogue::kWheelTurnMs, turn.onComplete);
  wheelChannel_ = host->bonusServices().sound->play("wheelSpinSnd");
}

void SpinWheel::spinOver() {
  auto host = prnt_.lock();
  // Stopped before the host check, so the sound ends even when the host is gone.
  if (wheelChannel_) wheelChannel_->stop();
  if (!host) return;
  host->removeSpinWheel();
  host->bonusServices().sound->play("wheelSpinEndSnd");
}

void SpinWheel::inspect(Fields& f) const {
  f("winId", winId_)("spinPosArray", catalogue::spinPosArray)("spinWinArray", catalogue::spinWinArray);
}

std::optional<std::string> SpinWheel::field(const std::string& name) const { return fieldOf(*this, name); }

}  // namespace vm
