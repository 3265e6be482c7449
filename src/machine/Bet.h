#pragma once
// The bet against the balance. A bet is a step of the ladder (the same on every machine), and each
// of the three controls that move it holds it against the balance by its own rule:
//   bet one  the next step, or back to the first when the next is past the ladder's top or above
//            the balance;
//   max bet  the highest step below the balance (strictly: a balance of 250 bets 100), or the bet as
//            it was when no step is below it;
//   spin     a bet above the balance is lowered to the highest step not above it (the first step
//            when even that is too much).
// Only bet one moves the position on the ladder: after max bet or a lowered bet, the next bet one
// goes on from where bet one last left it.
#include <array>
#include <cstdint>

#include "catalogue/machines.h"

namespace vm {

class Bet {
 public:
  using Ladder = std::array<long long, catalogue::betLadder.size()>;

  long long money() const { return money_; }
  int id() const { return id_; }  // bet one's position on the ladder
  const Ladder& ladder() const { return ladder_; }

  void betOne(std::int64_t balance);
  void maxBet(std::int64_t balance);
  // True when the bet was lowered.
  bool fitTo(std::int64_t balance);
  // The bet a spin was played at, put back (a wheel it won, offered again after a restart); a bet
  // that is no step of the ladder leaves the bet as it is.
  void restore(long long money);

 private:
  Ladder ladder_ = catalogue::betLadder;
  long long money_ = catalogue::betLadder.front();
  int id_ = 0;
};

}  // namespace vm
