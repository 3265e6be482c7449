#include <gtest/gtest.h>

#include "machine/SpinHistory.h"
#include "platform/services/Stores.h"

namespace vm {
namespace {

struct FixedClock : WallClock {
  DateTime t = DateTime::fromCivil(2026, 12, 25, 9, 30, 0);
  DateTime now() const override { return t; }
};

struct SpinRecords : ::testing::Test {
  MemoryStore store;
  FixedClock clock;
};

// A spin with everything that can follow it reads back, row and totals, in a history opened over
// the same profile later (as at the next start): the record survives, this run's totals do not.
TEST_F(SpinRecords, ASpinAndWhatFollowedItReadBackAfterARestart) {
  {
    SpinHistory h(store, clock);
    const int id = h.spinStarted(9, 250);
    clock.t.ms += 1500;
    h.spinPaid(id, {0, 2.5, 7}, 3000, 12);
    h.wheelPaid(id, 7500);
    h.cardCredits(-3000);  // the stake leaves
    h.cardGame(id, 3000, false);
    const int second = h.spinStarted(1, 3);
    h.spinPaid(second, {1, 1, 1}, 90, 1);
    h.cardCredits(-90);
    h.cardGame(second, 90, true);
    h.cardCredits(180);  // the prize is credited
    const SpinTotals expected{2, 253, 7680, 7500, 1, 1, 1};
    EXPECT_EQ(h.session(), expected);
    EXPECT_EQ(h.allTime(), expected);
  }
  SpinHistory next(store, clock);
  EXPECT_FALSE(next.foundDamaged());
  ASSERT_EQ(next.rows().size(), 2u);
  const SpinRecord r = next.rows()[0];
  EXPECT_EQ(r.time, DateTime::fromCivil(2026, 12, 25, 9, 30, 0));  // when the bet was taken
  EXPECT_EQ(recordText(r), "gameNine 0,2.5,7 bet 250 win 3000 x12 wheel 7500 cards lost 3000");
  EXPECT_EQ(recordText(next.rows()[1]), "gameOne 1,1,1 bet 3 win 90 cards won 90");
  EXPECT_EQ(next.session(), SpinTotals{});
  EXPECT_EQ(next.allTime(), (SpinTotals{2, 253, 7680, 7500, 1, 1, 1}));
  // A spin whose reels have not stopped yet is on record with its bet.
  next.spinStarted(4, 10);
  EXPECT_EQ(recordText(next.rows().back()), "gameFour spinning bet 10 win 0");
}

// What came from outside play has totals of its own, and a card game that stakes a level reward
// and loses takes what was won below 0: the totals still explain the balance's change, and read
// back so. Totals of earlier builds, without those from outside play, still read.
TEST_F(SpinRecords, TotalsExplainTheBalancesChangeAndReadBack) {
  {
    SpinHistory h(store, clock);
    const int id = h.spinStarted(1, 3);
    h.spinPaid(id, {0, 0, 0}, 0, 1);
    h.credited(Outside::levelReward, 200);
    h.cardCredits(-200);
    h.cardGame(id, 200, false);
    h.credited(Outside::hourly, 500);
    h.credited(Outside::gift, 10000);
    h.credited(Outside::start, 5000);
    EXPECT_EQ(h.allTime().won, -200);
    EXPECT_EQ(h.allTime().balanceChange(), -3 + 500 + 10000 + 5000);
  }
  SpinHistory next(store, clock);
  EXPECT_FALSE(next.foundDamaged());
  EXPECT_EQ(next.allTime(), (SpinTotals{1, 3, -200, 0, 0, 0, 1, 500, 10000, 200, 5000}));
  store.set("spinTotals", std::string("3:2:6:9:9:0:0:0"));
  store.set("spinHistory", std::string(""));
  SpinHistory older(store, clock);
  EXPECT_FALSE(older.foundDamaged());
  EXPECT_EQ(older.allTime(), (SpinTotals{2, 6, 9, 9, 0, 0, 0}));
}

// The record keeps the last 100 spins and drops the oldest; the totals keep counting, and a count
// that ends for a spin already dropped still reaches them.
TEST_F(SpinRecords, KeepsTheLastHundredSpinsWhileTheTotalsCountOn) {
  SpinHistory h(store, clock);
  const int first = h.spinStarted(1, 3);
  for (int i = 2; i <= 130; ++i) h.spinPaid(h.spinStarted(1 + i % 9, i), {0, 0, 0}, 0, 1);
  h.spinPaid(first, {1, 2, 3}, 500, 1);
  const std::vector<SpinRecord> rows = h.rows();
  ASSERT_EQ(rows.size(), SpinHistory::kRows);
  EXPECT_EQ(rows.front().bet, 31);
  EXPECT_EQ(rows.back().bet, 130);
  EXPECT_EQ(h.allTime().spins, 130);
  EXPECT_EQ(h.allTime().won, 500);
  EXPECT_EQ(h.allTime().biggestWin, 500);
  EXPECT_EQ(h.session().won, 500);
}

// A stored record that cannot be read (hand-edited, cut short, of another kind) costs the player
// the record, never play: the history starts afresh and works from there.
TEST_F(SpinRecords, ADamagedRecordStartsAfresh) {
  const struct {
    const char* what;
    StoreValue rows, totals;
  } cases[] = {
      {"rows cut short", std::string("1,0,1,0,0"), std::string("2:1:3:0:0:0:0:0")},
      {"a machine that does not exist", std::string("1,0,12,0,0,0,3,0,1,-,n,0"), std::string("2:1:3:0:0:0:0:0")},
      {"a negative bet", std::string("1,0,1,0,0,0,-3,0,1,-,n,0"), std::string("2:1:3:0:0:0:0:0")},
      {"an unknown card outcome", std::string("1,0,1,0,0,0,3,0,1,-,x,0"), std::string("2:1:3:0:0:0:0:0")},
      {"a row from the future", std::string("5,0,1,0,0,0,3,0,1,-,n,0"), std::string("2:1:3:0:0:0:0:0")},
      {"totals that are not numbers", std::string(""), std::string("2:a:3:0:0:0:0:0")},
      {"rows without totals", std::string("1,0,1,0,0,0,3,0,1,-,n,0"), std::monostate{}},
      {"a number in place of the rows", 42.0, std::string("2:1:3:0:0:0:0:0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore damaged;
    damaged.set("spinHistory", c.rows);
    damaged.set("spinTotals", c.totals);
    SpinHistory h(damaged, clock);
    EXPECT_TRUE(h.foundDamaged());
    EXPECT_TRUE(h.rows().empty());
    EXPECT_EQ(h.allTime(), SpinTotals{});
    h.spinPaid(h.spinStarted(2, 10), {0, 0, 0}, 20, 1);
    EXPECT_EQ(recordText(h.rows().back()), "gameTwo 0,0,0 bet 10 win 20");
    EXPECT_EQ(h.allTime(), (SpinTotals{1, 10, 20, 20, 0, 0, 0}));
    EXPECT_FALSE(SpinHistory(damaged, clock).foundDamaged());
  }
}

// The history reads the profile as it stands, not as it last left it: a record written or spoiled
// by someone else (another copy of the game over the same profile, a hand edit) is what it reads.
TEST_F(SpinRecords, ReadsTheProfileAsItStandsNow) {
  SpinHistory h(store, clock);
  h.spinPaid(h.spinStarted(1, 3), {0, 0, 0}, 0, 1);
  {
    SpinHistory other(store, clock);
    other.spinStarted(2, 10);
  }
  ASSERT_EQ(h.rows().size(), 2u);
  EXPECT_EQ(h.allTime().staked, 13);
  store.set("spinTotals", std::string("spoilt"));
  EXPECT_TRUE(h.rows().empty());
  h.spinStarted(3, 50);
  EXPECT_EQ(h.rows().size(), 1u);
  EXPECT_EQ(h.allTime(), (SpinTotals{1, 50, 0, 0, 0, 0, 0}));
  EXPECT_EQ(h.session().spins, 2);
}

// After two billion spins the ids start over: the record starts over with them and reads back.
TEST_F(SpinRecords, IdsStartOverWithoutSpoilingTheRecord) {
  store.set("spinHistory", std::string("1999999999,0,1,0,0,0,3,0,1,-,n,0"));
  store.set("spinTotals", std::string("2000000000:1:3:0:0:0:0:0"));
  SpinHistory h(store, clock);
  ASSERT_FALSE(h.foundDamaged());
  h.spinPaid(h.spinStarted(1, 10), {1, 1, 1}, 0, 1);
  SpinHistory next(store, clock);
  EXPECT_FALSE(next.foundDamaged());
  ASSERT_EQ(next.rows().size(), 1u);
  EXPECT_EQ(next.rows()[0].id, 1);
  EXPECT_EQ(next.allTime().spins, 2);
}

// What the history writes stays within its own two keys: none of the game's profile keys.
TEST_F(SpinRecords, WritesOnlyItsOwnKeysAndNeverFlushes) {
  SpinHistory h(store, clock);
  h.cardGame(h.spinStarted(3, 50), 20, true);
  for (const auto& [key, value] : store.values()) EXPECT_TRUE(key == "spinHistory" || key == "spinTotals") << key;
  EXPECT_EQ(store.flushes, 0);
}

}  // namespace
}  // namespace vm
