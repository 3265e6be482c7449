// SQLite engine: one file owned by one server process (a lock on the file
// makes a second process on the same file stop at start instead of serving a
// board that goes stale).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "storage.h"

namespace velmora::scores {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id          INTEGER PRIMARY KEY,
  device_id   TEXT    NOT NULL UNIQUE,
  key_hash    TEXT    NOT NULL,
  best        INTEGER NOT NULL,
  best_at     INTEGER NOT NULL,
  latest      INTEGER NOT NULL,
  level       INTEGER NOT NULL,
  posts       INTEGER NOT NULL,
  created_at  INTEGER NOT NULL,
  updated_at  INTEGER NOT NULL
);
)sql";

// The key check sits in the WHERE of the update: a post with another key
// matches no row, so RETURNING gives nothing and nothing changes.
constexpr const char* kUpsert = R"sql(
INSERT INTO players (device_id, key_hash, best, best_at, latest, level, posts, created_at, updated_at)
VALUES (?1, ?2, ?3, ?4, ?3, ?5, 1, ?4, ?4)
ON CONFLICT (device_id) DO UPDATE SET
  best     = MAX(players.best, excluded.best),
  best_at  = CASE WHEN excluded.best > players.best THEN excluded.best_at ELSE players.best_at END,
  latest   = excluded.latest,
  level    = excluded.level,
  posts    = players.posts + 1,
  updated_at = excluded.updated_at
WHERE players.key_hash = excluded.key_hash
RETURNING id, best, best_at, latest, level, posts
)sql";

constexpr const char* kSelectAll = "SELECT id, device_id, best, best_at, latest, level, posts FROM players";

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, const StorageOptions& options) : path_(path) {
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && !options.createSqliteFile) {
      throw StorageError("database file " + path + " does not exist (start with --create to make a new one)");
    }
    if (exists && !S_ISREG(st.st_mode)) throw StorageError("database " + path + " is not a regular file");
    if (exists && st.st_size > 0) checkHeader();
    takeProcessLock(!exists);

    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      close();
      throw StorageError("cannot open database " + path + ": " + why);
    }
    try {
      exec("PRAGMA busy_timeout = 5000");
      checkIntegrity();
      exec("PRAGMA journal_mode = WAL");
      exec(options.sqliteFullSync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
      // The whole board is read at start and rows are updated all over it:
      // keep the pages in memory rather than re-reading them from the file.
      exec("PRAGMA cache_size = -65536");
      exec("PRAGMA mmap_size = 268435456");
      exec(kSchema);
      upsert_ = prepare(kUpsert);
      selectAll_ = prepare(kSelectAll);
    } catch (const StorageError& e) {
      close();
      throw StorageError("database " + path + " cannot be used: " + e.what());
    }
  }

  ~SqliteStorage() override { close(); }

  std::vector<std::optional<PlayerRow>> applyBatch(std::span<const ScorePost> posts) override {
    std::vector<std::optional<PlayerRow>> results;
    results.reserve(posts.size());
    exec("BEGIN IMMEDIATE");
    try {
      for (const ScorePost& post : posts) {
        sqlite3_reset(upsert_);
        sqlite3_bind_text(upsert_, 1, post.deviceId.data(), static_cast<int>(post.deviceId.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert_, 2, post.keyHash.data(), static_cast<int>(post.keyHash.size()), SQLITE_STATIC);
        sqlite3_bind_int64(upsert_, 3, post.score);
        sqlite3_bind_int64(upsert_, 4, post.atMicros);
        sqlite3_bind_int(upsert_, 5, post.level);
        int rc = sqlite3_step(upsert_);
        if (rc == SQLITE_ROW) {
          PlayerRow row;
          row.id = sqlite3_column_int64(upsert_, 0);
          row.deviceId = post.deviceId;
          row.best = sqlite3_column_int64(upsert_, 1);
          row.bestAt = sqlite3_column_int64(upsert_, 2);
          row.latest = sqlite3_column_int64(upsert_, 3);
          row.level = sqlite3_column_int(upsert_, 4);
          row.posts = sqlite3_column_int64(upsert_, 5);
          rc = sqlite3_step(upsert_);
          if (rc != SQLITE_DONE) fail("store score");
          results.emplace_back(std::move(row));
        } else if (rc == SQLITE_DONE) {
          results.emplace_back(std::nullopt);
        } else {
          fail("store score");
        }
      }
      sqlite3_reset(upsert_);
      sqlite3_clear_bindings(upsert_);
      exec("COMMIT");
    } catch (...) {
      sqlite3_reset(upsert_);
      sqlite3_clear_bindings(upsert_);
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return results;
  }

  void forEachPlayer(const std::function<void(PlayerRow&&)>& sink) override {
    sqlite3_reset(selectAll_);
    int rc;
    while ((rc = sqlite3_step(selectAll_)) == SQLITE_ROW) {
      PlayerRow row;
      row.id = sqlite3_column_int64(selectAll_, 0);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(selectAll_, 1));
      row.deviceId.assign(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(selectAll_, 1)));
      row.best = sqlite3_column_int64(selectAll_, 2);
      row.bestAt = sqlite3_column_int64(selectAll_, 3);
      row.latest = sqlite3_column_int64(selectAll_, 4);
      row.level = sqlite3_column_int(selectAll_, 5);
      row.posts = sqlite3_column_int64(selectAll_, 6);
      sink(std::move(row));
    }
    sqlite3_reset(selectAll_);
    if (rc != SQLITE_DONE) fail("read players");
  }

  bool shared() const override { return false; }

 private:
  void checkHeader() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw StorageError("cannot read database " + path_ + ": " + std::strerror(errno));
    char header[16] = {};
    ssize_t n = ::read(fd, header, sizeof header);
    ::close(fd);
    if (n != 16 || std::memcmp(header, "SQLite format 3", 16) != 0) {
      throw StorageError("database " + path_ + " is not an SQLite database (damaged or the wrong file)");
    }
  }

  void takeProcessLock(bool create) {
    lockFd_ = create ? ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                     : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ < 0) {
      std::string why = std::strerror(errno);
      close();
      throw StorageError("cannot open database " + path_ + ": " + why);
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      close();
      throw StorageError("database " + path_ +
                         " is in use by another server process (use PostgreSQL to run several)");
    }
  }

  void checkIntegrity() {
    sqlite3_stmt* st = prepare("PRAGMA quick_check");
    std::string verdict;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      verdict = text ? text : "";
    }
    std::string err = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) throw StorageError("integrity check failed: " + err);
    if (verdict != "ok") throw StorageError("integrity check failed: " + verdict);
  }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail("prepare");
    return st;
  }

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StorageError(why);
    }
  }

  [[noreturn]] void fail(const char* what) { throw StorageError(std::string(what) + ": " + sqlite3_errmsg(db_)); }

  void close() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(selectAll_);
    upsert_ = selectAll_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    // Closed last: closing any descriptor of the file drops SQLite's own locks.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* selectAll_ = nullptr;
  int lockFd_ = -1;
};

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path, const StorageOptions& options) {
  return std::make_unique<SqliteStorage>(path, options);
}

}  // namespace velmora::scores
