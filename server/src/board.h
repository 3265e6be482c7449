// The all-time board held in memory: every player, ranked by the best
// balance they ever posted (an earlier best beats a later equal one, then the
// older row). The database is the record; this is the index the page reads,
// so a page costs no query. One writer thread updates it, page renderers read
// it under a shared lock.
#pragma once

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage.h"

namespace vm::scores {

struct BoardEntry {
  std::int64_t id = 0;
  std::string alias;
  std::int64_t best = 0;
  std::int64_t bestAt = 0;
  std::int64_t latest = 0;
  std::int32_t level = 1;
  std::int64_t posts = 0;
};

struct RankedEntry {
  std::int64_t rank = 0;  // from 1
  BoardEntry entry;
};

class Board {
 public:
  static constexpr std::size_t kTop = 100;

  // Takes a stored row unless the board already holds the same or a newer
  // version of it. Returns whether anything changed.
  bool apply(PlayerRow&& row);

  std::size_t size() const;
  std::optional<RankedEntry> find(const std::string& deviceId) const;
  std::vector<RankedEntry> top(std::size_t count) const;

  // Grows whenever a change could alter the top rows; lets a renderer keep
  // its copy of the top of the page until then.
  std::uint64_t topVersion() const;

  std::shared_mutex& mutex() const { return mutex_; }

 private:
  struct Key {
    std::int64_t best;
    std::int64_t bestAt;
    std::int64_t id;
  };
  struct Ahead {
    bool operator()(const Key& a, const Key& b) const {
      if (a.best != b.best) return a.best > b.best;
      if (a.bestAt != b.bestAt) return a.bestAt < b.bestAt;
      return a.id < b.id;
    }
  };
  using Ranking =
      __gnu_pbds::tree<Key, BoardEntry*, Ahead, __gnu_pbds::rb_tree_tag, __gnu_pbds::tree_order_statistics_node_update>;

  bool inTop(const Key& key) const;

  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<BoardEntry>> players_;
  Ranking ranking_;
  std::uint64_t topVersion_ = 0;
};

}  // namespace vm::scores
