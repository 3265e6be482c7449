#pragma once
// The account of the balance, kept in the profile beside it and written in the same flush:
// every change of the balance is booked (credits in, debits out, from the balance the account
// opened at), and every credit that is due — a win being counted, a wheel prize waiting to be
// collected, a card game's stake or prize, a level reward, the hourly bonus, the "No Credits"
// gift — is written down before its count starts and settled in the flush that credits it. A
// game killed in between pays what was due at its next start, once.
//
// Keys, none of them the game's own profile keys: ledgerBase, ledgerIn, ledgerOut (integers),
// ledgerNext (the next id), ledgerDue ("id:amount:kind[:row];..." of the credits due), ledgerSetAside
// (entries of ledgerDue that no play can write, kept as they were found and never paid).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services/Services.h"

namespace vm {

// What play can produce, to tell a stored record from a damaged one. The largest single credit: the
// best reel win at the top bet, doubled by double time, multiplied by the best pick, then doubled by
// a card game (a wheel prize, a level reward below kMostLevel and the gifts are all smaller).
inline constexpr std::int64_t kLargestReelMultiple = 7500;  // machine 6's three jackpots
inline constexpr std::int64_t kLargestCredit = kLargestReelMultiple * 50000 * 2 * 20 * 2;
// A century of play, a count a second at 12 diamonds, reaches about 4.2e7 levels of 900 diamonds.
inline constexpr double kMostLevel = 1e8;

struct DueCredit {
  int id = 0;
  std::int64_t amount = 0;
  std::string kind;  // what it pays for: spin, wheelPrize, cardGame, levelReward, gift, hourly
  int row = 0;       // the spin-history row it belongs to, when it has one (a spin's win, a wheel's prize)
};

class Ledger {
 public:
  explicit Ledger(ProfileStore& so) : so_(so) {}

  // Opens the account at the stored balance if the profile has none yet.
  void open();
  // Sets the balance and books the change. Not flushed: the caller flushes with whatever else
  // the same moment decides.
  void setBalance(std::int64_t balance);

  // A credit that is due; returns its id (0 for an amount of 0, which is never due).
  int owe(std::int64_t amount, const std::string& kind, int row = 0);
  // What is still due of a credit now: `amount` (0 settles it).
  void setDue(int id, std::int64_t amount);
  void settle(int id) { setDue(id, 0); }
  // What is due, each id once; entries no play can write (an amount beyond kLargestCredit, an
  // unknown kind, an id listed twice, text that is not an entry) are left out.
  std::vector<DueCredit> due() const;
  // Moves the entries due() leaves out to ledgerSetAside; returns how many there were.
  int setAsideDamaged();

  // The account: the balance must always equal base + in - out.
  std::int64_t base() const;
  std::int64_t in() const;
  std::int64_t out() const;

 private:
  struct Read {
    std::vector<DueCredit> good;
    std::vector<std::string> damaged;  // entries as stored
  };
  Read read() const;
  void writeDue(const std::vector<DueCredit>& due);
  std::int64_t balance() const;

  ProfileStore& so_;
};

}  // namespace vm
