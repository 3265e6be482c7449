#pragma once
// Double or nothing: the stake rides on the colour of one of four cards; a right pick pays twice
// the stake. One pick per game; the game closes itself 3 s after the card shows.
#include <cstdint>
#include <memory>

#include "bonus/BonusHost.h"
#include "platform/Inspect.h"
#include "platform/art/ArtLibrary.h"

namespace vm {

class DONGame : public BonusPage, public std::enable_shared_from_this<DONGame> {
 public:
  static std::shared_ptr<DONGame> create(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art);
  DisplayPtr view() const override { return view_; }
  void inspect(Fields& f) const;
  std::optional<std::string> field(const std::string& name) const override;

  void setStake(std::int64_t s) override { stake_ = s; }
  std::int64_t stake() const override { return stake_; }
  bool decided() const override { return picked_; }
  int card() const { return card_; }  // the face turned up, 1 to 4 (0 before the pick)
  std::int64_t bonusWon() const { return bonusWon_; }
  void openCard(bool red);

 private:
  DONGame(const std::shared_ptr<BonusHost>& machine, const ArtLibrary& art);
  void meOnStage();
  std::weak_ptr<BonusHost> prnt_;
  std::int64_t stake_ = 0;
  std::int64_t bonusWon_ = 0;  // twice the stake on a right pick, else 0
  int card_ = 0;
  bool picked_ = false;
  DisplayPtr view_;
};

}  // namespace vm
