/*
 * Moves the bet along the ladder within the balance; the scans rely on the steps ascending.
 */
#include "machine/Bet.h"

namespace vm {

void Bet::betOne(std::int64_t balance) {
  const std::size_t next = static_cast<std::size_t>(id_) + 1;
  id_ = next >= ladder_.size() || ladder_[next] > balance ? 0 : static_cast<int>(next);
  money_ = ladder_[static_cast<std::size_t>(id_)];
}

void Bet::maxBet(std::int64_t balance) {
  for (long long step : ladder_)
    if (step < balance) money_ = step;
}

bool Bet::fitTo(std::int64_t balance) {
  if (balance >= money_) return false;
  // The first step whose successor exceeds the balance is the highest affordable one: with a bet
  // of 1000 and a balance of 300, 500 is too much, so 250 is taken.
  for (std::size_t i = 0; i < ladder_.size(); ++i)
    if (i + 1 == ladder_.size() || ladder_[i + 1] > balance) {
      money_ = ladder_[i];
      break;
    }
  return true;
}

void Bet::restore(long long money) {
  for (std::size_t i = 0; i < ladder_.size(); ++i)
    if (ladder_[i] == money) {
      money_ = money;
      id_ = static_cast<int>(i);
    }
}

}  // namespace vm
