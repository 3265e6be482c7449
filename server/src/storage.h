// Where the scores live. One interface, two engines: SQLite (one file, one
// server process) and PostgreSQL (several server processes on one database).
// Each Storage object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vm::scores {

// A failure of the database itself (not of the client's input). what() is
// for the operator's log; brief() is a short cause without names or paths,
// fit for the health check's answer.
class StorageError : public std::runtime_error {
 public:
  explicit StorageError(const std::string& detail, std::string brief = "database error")
      : std::runtime_error(detail), brief_(std::move(brief)) {}
  const std::string& brief() const { return brief_; }

 private:
  std::string brief_;
};

struct ScorePost {
  std::string deviceId;
  std::string keyHash;  // hex SHA-256 of the device key; the key itself is never kept
  std::int64_t score = 0;
  std::int32_t level = 1;
  std::int64_t atMicros = 0;  // server time of the post
};

// A player as stored. `posts` counts accepted posts and orders versions of
// the same row, so copies held in memory can tell newer from older.
struct PlayerRow {
  std::int64_t id = 0;
  std::string deviceId;
  std::int64_t best = 0;    // highest balance ever posted: the all-time ranking
  std::int64_t bestAt = 0;  // when that best was first reached: earlier wins a tie
  std::int64_t latest = 0;  // balance of the most recent post
  std::int32_t level = 1;   // level of the most recent post
  std::int64_t posts = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Stores a batch in one transaction, durable as the engine is set to be
  // when this returns; throws StorageError when the transaction did not
  // commit. The device identifiers in a batch are distinct. Result i is the stored row for post i, or nullopt when the
  // device is bound to another key (nothing was changed for it).
  virtual std::vector<std::optional<PlayerRow>> applyBatch(std::span<const ScorePost> posts) = 0;

  // Calls `sink` for every stored player.
  virtual void forEachPlayer(const std::function<void(PlayerRow&&)>& sink) = 0;

  // For shared engines: calls `sink` for every row that other processes may
  // have written since the last forEachPlayer or forEachChange. A row can
  // come more than once; `posts` tells which copy is newer.
  virtual void forEachChange(const std::function<void(PlayerRow&&)>& sink) { (void)sink; }

  // Whether posts can still be stored: nullopt when they can, else a short
  // reason (no paths: a load balancer may show it). Cheap without `write`;
  // with it, a small write transaction proves it.
  virtual std::optional<std::string> check(bool write) = 0;

  // False once the engine's connection is known to be broken; reconnect()
  // then makes a new one (and throws when it cannot).
  virtual bool connected() const { return true; }
  virtual void reconnect() {}

  // Another handle on the same database for a second writer thread, for
  // engines that take concurrent transactions; nullptr otherwise.
  virtual std::unique_ptr<Storage> another() { return nullptr; }

  // Whether other processes may write the same data (so the board must be
  // re-read from time to time).
  virtual bool shared() const = 0;
};

struct StorageOptions {
  bool createSqliteFile = false;  // create the SQLite file when it does not exist
  bool sqliteFullSync = true;     // sync every commit before it is answered, not only at checkpoints
};

// "sqlite:PATH", "postgresql://..." or "postgres://...". Throws StorageError
// with a message fit for the operator when the database cannot be used.
std::unique_ptr<Storage> openStorage(const std::string& url, const StorageOptions& options);

std::unique_ptr<Storage> openSqlite(const std::string& path, const StorageOptions& options);

// Copies the SQLite database at `path` to a new file `dest`, consistent as of
// one commit, while a server may be writing to it (SQLite's online backup).
// The copy is checked and synced, and appears under its name only when
// whole. Returns the number of players in it; throws StorageError.
std::int64_t backupSqlite(const std::string& path, const std::string& dest);
std::unique_ptr<Storage> openPostgres(const std::string& conninfo);

// Hex SHA-256 of a device key, with a fixed prefix so the stored value is
// useless as a plain SHA-256 lookup of the key anywhere else.
std::string hashDeviceKey(std::string_view key);

}  // namespace vm::scores
