/*
 * Keeps each player twice: players_ owns the entry by device id, and ranking_ orders pointers to
 * the same entries. An entry's fields and its key in ranking_ must change together, because find
 * rebuilds the key from the fields. apply takes the exclusive lock itself, so its caller must not
 * hold mutex(); the reading methods take no lock and need the caller to hold it.
 */
#include "board.h"

#include <mutex>

#include "alias.h"

namespace vm::scores {

bool Board::inTop(const Key& key) const {
  if (ranking_.size() <= kTop) return true;
  // Positions count from 0, so this is the 100th row; a key equal to it is still in the top.
  auto last = ranking_.find_by_order(kTop - 1);
  return !Ahead{}(last->first, key);
}

bool Board::apply(PlayerRow&& row) {
  std::unique_lock lock(mutex_);
  auto it = players_.find(row.deviceId);
  if (it == players_.end()) {
    auto entry = std::make_unique<BoardEntry>();
    entry->id = row.id;
    entry->alias = aliasFor(row.deviceId);
    entry->best = row.best;
    entry->bestAt = row.bestAt;
    entry->latest = row.latest;
    entry->level = row.level;
    entry->posts = row.posts;
    Key key{row.best, row.bestAt, row.id};
    if (inTop(key)) ++topVersion_;
    // The pointer stays good after the move below, since only ownership changes hands.
    ranking_.insert({key, entry.get()});
    players_.emplace(std::move(row.deviceId), std::move(entry));
    return true;
  }
  BoardEntry& e = *it->second;
  // The post count serves as the row's version: with 5 held, a row with 5 or 4 is dropped, so late
  // or repeated rows do no harm.
  if (row.posts <= e.posts) return false;
  // Copied before e is overwritten, as the tree finds the old node only by its old key.
  Key oldKey{e.best, e.bestAt, e.id};
  Key newKey{row.best, row.bestAt, row.id};
  // The top rows show the level too, so any change of a row there counts.
  if (inTop(oldKey) || inTop(newKey)) ++topVersion_;
  ranking_.erase(oldKey);
  e.best = row.best;
  e.bestAt = row.bestAt;
  e.latest = row.latest;
  e.level = row.level;
  e.posts = row.posts;
  ranking_.insert({newKey, &e});
  return true;
}

std::size_t Board::size() const { return ranking_.size(); }

std::optional<RankedEntry> Board::find(const std::string& deviceId) const {
  auto it = players_.find(deviceId);
  if (it == players_.end()) return std::nullopt;
  const BoardEntry& e = *it->second;
  // order_of_key counts the rows strictly ahead: three ahead means rank 4.
  auto rank = static_cast<std::int64_t>(ranking_.order_of_key(Key{e.best, e.bestAt, e.id})) + 1;
  return RankedEntry{rank, e};
}

std::vector<RankedEntry> Board::top(std::size_t count) const {
  std::vector<RankedEntry> out;
  out.reserve(std::min(count, ranking_.size()));
  std::int64_t rank = 0;
  for (auto it = ranking_.begin(); it != ranking_.end() && out.size() < count; ++it) {
    out.push_back(RankedEntry{++rank, *it->second});
  }
  return out;
}

std::uint64_t Board::topVersion() const { return topVersion_; }

}  // namespace vm::scores
