#pragma once
// The meeting point of a machine screen and the bonus pages it opens (the wheel, the card game):
// what a page needs of its machine, and what the machine needs of a page.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/services/Services.h"
#include "platform/stage/Stage.h"

namespace vm {

// What a bonus page reaches through its `prnt`.
class BonusHost {
 public:
  virtual ~BonusHost() = default;
  virtual Motion& motion() = 0;
  virtual const Services& bonusServices() const = 0;
  // The wheel's segment is drawn (its prize multiple), as the turn starts: from then on the machine
  // holds the prize. The turn is over: the machine shows the prize it holds.
  virtual void wheelSpun(int multiple) = 0;
  virtual void removeSpinWheel() = 0;
  // The card is turned: what the game pays (twice the stake, or 0).
  virtual void cardGameDecided(std::int64_t won) = 0;
  virtual void closeDonGame(std::int64_t amount) = 0;
};

class BonusPage {
 public:
  virtual ~BonusPage() = default;
  virtual DisplayPtr view() const = 0;
  // The amount a game plays for, fixed when it opens (the card game's stake); the wheel plays for none.
  virtual void setStake(std::int64_t) {}
  virtual std::int64_t stake() const { return 0; }
  // The player has made the move that settles the result (spun the wheel, picked a colour); from
  // then on the page reports its result even if the player leaves.
  virtual bool decided() const = 0;
  // A field by its name, as the scenario files read it.
  virtual std::optional<std::string> field(const std::string& name) const = 0;
};

}  // namespace vm
