#include "bonus/DONGame.h"

#include <cmath>

#include "platform/Credits.h"
#include "platform/Text.h"

namespace vm {

std::shared_ptr<DONGame> DONGame::create(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art) {
  std::shared_ptr<DONGame> g(new DONGame(machine, art));
  std::weak_ptr<DONGame> weak = g;
  g->view_->onAddedToStage = [weak] {
    if (auto me = weak.lock()) me->meOnStage();
  };
  return g;
}

DONGame::DONGame(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art) : prnt_(machine) {
  view_ = art.makeOrEmpty("DONGame");
}

void DONGame::meOnStage() {
  if (auto cardSet = view_->find("cardSet")) cardSet->scaleX = 0;  // edge-on until the pick
  std::weak_ptr<DONGame> weak = weak_from_this();
  if (auto b = view_->childAs<Button>("redBtn"))
    b->onTap = [weak] {
      if (auto me = weak.lock()) me->openCard(true);
    };
  if (auto b = view_->childAs<Button>("blackBtn"))
    b->onTap = [weak] {
      if (auto me = weak.lock()) me->openCard(false);
    };
}

void DONGame::openCard(bool red) {
  if (picked_) return;  // one pick per game
  picked_ = true;
  for (const char* b : {"redBtn", "blackBtn"})
    if (auto btn = view_->childAs<Button>(b)) btn->onTap = nullptr;
  auto host = prnt_.lock();
  if (!host) return;
  // Faces 1 and 3 are red, 2 and 4 black; a draw of exactly 0 counts as the first face.
  card_ = static_cast<int>(std::ceil(4 * host->bonusServices().random->next()));
  if (card_ < 1) card_ = 1;
  if (auto cardSet = view_->childAs<Clip>("cardSet")) {
    cardSet->gotoFrame(card_);
    host->motion().tween(cardSet, 500, {{Prop::ScaleX, 1}});
  }
  const bool redCard = card_ % 2 == 1;
  bonusWon_ = red == redCard ? mulCredits(2, stake_) : 0;
  host->cardGameDecided(bonusWon_);
  // The close runs even if the player has left the machine: a won prize is still counted.
  auto self = shared_from_this();
  host->motion().after(3000, [self, host] { host->closeDonGame(self->bonusWon_); });
}

void DONGame::inspect(Fields& f) const { f("bonusWon", bonusWon_)("stake", stake_)("card", card_); }

std::optional<std::string> DONGame::field(const std::string& name) const { return fieldOf(*this, name); }

}  // namespace vm
