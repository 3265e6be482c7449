#pragma once
// Every spin on record: the last 100 spins over all machines (when, which machine, the three stops,
// the bet, the win and what followed it: the wheel's prize, a card game won or lost, the multiplier
// the win was paid with), and the totals of this run and of all time.
//
// Kept in the profile beside the balance, outside the game's own keys: spinHistory (the rows, newest
// last) and spinTotals (the all-time totals and the next row's id), both text. Nothing here flushes:
// each change is written in the flush of the balance it explains, which its caller makes. A stored
// history that cannot be read costs the player the record, never a spin: it starts afresh.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Inspect.h"
#include "platform/services/Services.h"

namespace vm {

enum class CardOutcome { none, won, lost };

struct SpinRecord {
  int id = 0;
  DateTime time;  // when the bet was taken, by the wall clock
  int machine = 0;
  std::optional<std::array<double, 3>> stops;  // unset until the reels have stopped
  std::int64_t bet = 0;
  std::int64_t win = 0;         // what the reels paid, multipliers included
  std::int64_t multiplier = 1;  // what double time and a multiplier pick made of the reels' win
  std::optional<std::int64_t> wheelPrize;
  CardOutcome card = CardOutcome::none;
  std::int64_t cardStake = 0;
  bool operator==(const SpinRecord&) const = default;
};

// The totals keep one identity: over any stretch of play, across restarts too, the balance changes
// by won - staked + hourly + gifts + levelRewards + starts.
struct SpinTotals {
  std::int64_t spins = 0;
  std::int64_t staked = 0;
  // What the reels and the wheels paid, less each card game's stake, plus what card games gave
  // back (a stake returned, a prize): below 0 when the stakes lost were level rewards or gifts.
  std::int64_t won = 0;
  std::int64_t biggestWin = 0;  // the most one spin's reels or one wheel paid
  std::int64_t wheels = 0;
  std::int64_t cardsWon = 0;
  std::int64_t cardsLost = 0;
  // Credits from outside play: the hourly bonus, the "No Credits" gifts, level rewards, and what a
  // start gave a player left with nothing.
  std::int64_t hourly = 0;
  std::int64_t gifts = 0;
  std::int64_t levelRewards = 0;
  std::int64_t starts = 0;
  bool operator==(const SpinTotals&) const = default;
  // won - staked + everything from outside play: what the balance has changed by.
  std::int64_t balanceChange() const;
};

enum class Outside { hourly, gift, levelReward, start };

class SpinHistory {
 public:
  static constexpr std::size_t kRows = 100;

  // Reads what the profile holds; a damaged record is replaced by an empty one (written at the
  // next flush of whoever flushes next).
  SpinHistory(ProfileStore& so, const WallClock& clock);

  // A bet was taken: a new row, the oldest dropped beyond kRows. Returns its id.
  int spinStarted(int machine, std::int64_t bet);
  // The spin's count has ended: its stops, its win and what multiplied it.
  void spinPaid(int id, const std::array<double, 3>& stops, std::int64_t win, std::int64_t multiplier);
  void wheelPaid(int id, std::int64_t prize);
  void cardGame(int id, std::int64_t stake, bool won);
  // A card game's credits, in the flush that moves them: its stake as it leaves the balance or its
  // count (below 0), then the stake given back or the prize as they are credited.
  void cardCredits(std::int64_t amount);
  // Credits from outside play, in the flush that puts them in the balance (below 0: a part of one
  // booked before that goes back to where it came from).
  void credited(Outside what, std::int64_t amount);

  std::vector<SpinRecord> rows() const;  // oldest first
  const SpinTotals& session() const { return session_; }
  SpinTotals allTime() const;
  bool foundDamaged() const { return foundDamaged_; }
  // Whether the row's bet was taken in this run: a row of an earlier run that never had its stops
  // was cut short when the game ended mid-spin (its credits due were paid at the next start).
  bool fromThisRun(const SpinRecord& r) const { return r.id >= firstIdOfRun_; }

  void inspect(Fields& f) const;

 private:
  struct Stored {
    std::vector<SpinRecord> rows;
    std::vector<std::string> texts;  // each row as stored
    SpinTotals totals;
    int next = 1;
  };
  // What the profile holds, or null when it cannot be read. Read again only when the stored values
  // differ from those last read or written: a spin then costs no parse of a hundred rows.
  const Stored* read() const;
  static std::optional<Stored> parse(const StoreValue& rows, const StoreValue& totals);
  Stored& current();  // what the profile holds, afresh when it could not be read
  void write();       // the current record into the profile
  // Changes the row `id` and both totals; a row already dropped changes only the totals.
  template <class F>
  void change(int id, F&& f);

  ProfileStore& so_;
  const WallClock& clock_;
  SpinTotals session_;
  bool foundDamaged_ = false;
  int firstIdOfRun_ = 1;
  mutable Stored cache_;
  mutable bool cacheReadable_ = false, cached_ = false;
  mutable StoreValue cachedRows_, cachedTotals_;  // the stored values cache_ was made from
};

// One row as a line of text, for the scenarios and the tests:
// "gameOne 0,1,2.5 bet 3 win 9 x2 wheel 30 cards won 18".
std::string recordText(const SpinRecord& r);

}  // namespace vm
