// SQLite engine: one file owned by one server process (a lock on the file
// makes a second process on the same file stop at start instead of serving a
// board that goes stale).
//
// The connection runs in exclusive locking mode: it holds the file's lock
// from start to exit and keeps the log's index in its own memory, not in a
// shared, memory-mapped -shm file. A write into such a mapping kills the
// process with SIGBUS when the file can no longer take it (made immutable,
// truncated, its disk gone); and no other process can see a half-written
// commit, or keep the writer waiting on a read. Other processes that open the
// file while the server runs get "database is locked" at once.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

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

// The log is written a frame at a time, two writes for each page of a
// commit. This layer over the system's file layer gathers a commit's writes
// to the log and hands them to the kernel in one write when the commit ends
// (the engine calls flush() right after COMMIT, whatever the sync mode), or
// before anything reads, syncs or resizes the file, so the file holds the same
// bytes as without it whenever anyone could look. It also keeps a descriptor
// of its own on the log, so that a sync of committed frames can run on another
// thread while SQLite writes the next transaction.
struct BufferedLog {
  sqlite3_file base;  // must come first: SQLite sees this struct as its file
  sqlite3_file* real;
  std::string pending;
  sqlite3_int64 pendingAt = 0;
  int syncFd = -1;

  // In pieces: the system layer's write gives up on a single write of 128 KiB
  // or more (it reports a full disk).
  int flush() {
    int rc = SQLITE_OK;
    for (std::size_t done = 0; done < pending.size() && rc == SQLITE_OK; done += kPiece) {
      std::size_t n = std::min(kPiece, pending.size() - done);
      rc = real->pMethods->xWrite(real, pending.data() + done, static_cast<int>(n),
                                  pendingAt + static_cast<sqlite3_int64>(done));
    }
    pending.clear();
    return rc;
  }
  static constexpr std::size_t kPiece = 64 * 1024;
};

constexpr std::size_t kLogBuffer = 1 << 20;

BufferedLog* asLog(sqlite3_file* f) { return reinterpret_cast<BufferedLog*>(f); }

int logClose(sqlite3_file* f) {
  BufferedLog* log = asLog(f);
  int rc = log->flush();
  int closed = log->real->pMethods ? log->real->pMethods->xClose(log->real) : SQLITE_OK;
  sqlite3_free(log->real);
  if (log->syncFd >= 0) ::close(log->syncFd);
  log->syncFd = -1;
  log->pending.~basic_string();
  return rc != SQLITE_OK ? rc : closed;
}
int logRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  BufferedLog* log = asLog(f);
  if (int rc = log->flush(); rc != SQLITE_OK) return rc;
  return log->real->pMethods->xRead(log->real, out, n, at);
}
int logWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
  BufferedLog* log = asLog(f);
  if (!log->pending.empty() && at != log->pendingAt + static_cast<sqlite3_int64>(log->pending.size())) {
    if (int rc = log->flush(); rc != SQLITE_OK) return rc;
  }
  if (log->pending.empty()) log->pendingAt = at;
  log->pending.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
  return log->pending.size() >= kLogBuffer ? log->flush() : SQLITE_OK;
}
int logTruncate(sqlite3_file* f, sqlite3_int64 size) {
  BufferedLog* log = asLog(f);
  if (int rc = log->flush(); rc != SQLITE_OK) return rc;
  return log->real->pMethods->xTruncate(log->real, size);
}
int logSync(sqlite3_file* f, int flags) {
  BufferedLog* log = asLog(f);
  if (int rc = log->flush(); rc != SQLITE_OK) return rc;
  return log->real->pMethods->xSync(log->real, flags);
}
int logFileSize(sqlite3_file* f, sqlite3_int64* size) {
  BufferedLog* log = asLog(f);
  if (int rc = log->flush(); rc != SQLITE_OK) return rc;
  return log->real->pMethods->xFileSize(log->real, size);
}
int logLock(sqlite3_file* f, int level) { return asLog(f)->real->pMethods->xLock(asLog(f)->real, level); }
int logUnlock(sqlite3_file* f, int level) { return asLog(f)->real->pMethods->xUnlock(asLog(f)->real, level); }
int logCheckReservedLock(sqlite3_file* f, int* out) {
  return asLog(f)->real->pMethods->xCheckReservedLock(asLog(f)->real, out);
}
int logFileControl(sqlite3_file* f, int op, void* arg) {
  BufferedLog* log = asLog(f);
  if (int rc = log->flush(); rc != SQLITE_OK) return rc;
  return log->real->pMethods->xFileControl(log->real, op, arg);
}
int logSectorSize(sqlite3_file* f) { return asLog(f)->real->pMethods->xSectorSize(asLog(f)->real); }
int logDeviceCharacteristics(sqlite3_file* f) {
  return asLog(f)->real->pMethods->xDeviceCharacteristics(asLog(f)->real);
}

// Only the log has its writes gathered; without a memory map of the log
// (xFetch) and without shared memory of its own, it needs no more methods.
const sqlite3_io_methods kLogMethods = {
    1,          logClose,    logRead,           logWrite,          logTruncate,
    logSync,    logFileSize, logLock,           logUnlock,         logCheckReservedLock,
    logFileControl, logSectorSize, logDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

sqlite3_vfs* systemVfs() { return sqlite3_vfs_find(nullptr); }

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* out, int flags, int* outFlags) {
  sqlite3_vfs* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
  if ((flags & SQLITE_OPEN_WAL) == 0) return system->xOpen(system, name, out, flags, outFlags);
  auto* log = reinterpret_cast<BufferedLog*>(out);
  log->base.pMethods = nullptr;
  auto* real = static_cast<sqlite3_file*>(sqlite3_malloc(system->szOsFile));
  if (real == nullptr) return SQLITE_NOMEM;
  std::memset(real, 0, static_cast<std::size_t>(system->szOsFile));
  int rc = system->xOpen(system, name, real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (real->pMethods) real->pMethods->xClose(real);
    sqlite3_free(real);
    return rc;
  }
  log->real = real;
  new (&log->pending) std::string();
  log->pending.reserve(64 * 1024);
  log->pendingAt = 0;
  log->syncFd = name ? ::open(name, O_RDONLY | O_CLOEXEC) : -1;
  log->base.pMethods = &kLogMethods;
  if (log->syncFd < 0) {
    logClose(&log->base);
    log->base.pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  // A log just made exists only once its folder's entry is on disk too:
  // commits synced into it could otherwise vanish with it in a power cut.
  if (name) {
    std::string folder(name);
    std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return SQLITE_OK;
}

// The system's file layer with the log's writes gathered; registered once.
const char* bufferedVfsName() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs* system = systemVfs();
    sqlite3_vfs v = *system;
    v.szOsFile = std::max(system->szOsFile, static_cast<int>(sizeof(BufferedLog)));
    v.zName = "velmora-buffered-log";
    v.pAppData = system;
    v.xOpen = vfsOpen;
    v.pNext = nullptr;
    return v;
  }();
  static int registered = sqlite3_vfs_register(&vfs, 0);
  return registered == SQLITE_OK ? vfs.zName : nullptr;
}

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

    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, bufferedVfsName()) != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      close();
      throw StorageError("cannot open database " + path + ": " + why);
    }
    try {
      exec("PRAGMA busy_timeout = 5000");
      // Before the first look at the file: a connection that starts out
      // exclusive never maps the shared index (see the top of this file).
      exec("PRAGMA locking_mode = EXCLUSIVE");
      checkIntegrity();
      exec("PRAGMA journal_mode = WAL");
      // Posts update rows all over the table, a page or two each, and a
      // checkpoint stops the writer while it copies pages and syncs twice.
      // What it copies is bounded by the size of the table, not of the log:
      // a checkpoint every 16000 log pages (64 MB at 4 KiB) rather than
      // SQLite's 1000 copies about as much each time, a fraction as often.
      // Measured with 64 clients on 100,000 players: 2000 pages gave 69,000
      // posts a second, 16000 gave 107,000; with a 5 ms sync, the p99 fell
      // from 28 to 11 ms. The log is read back whole at start after a crash.
      exec("PRAGMA wal_autocheckpoint = 16000");
      // SQLite does not sync at commit: syncCommitted() does, on the writer's
      // second thread, once for all the commits made while the previous sync
      // ran (without --fast-sync; with it, only checkpoints sync). Either way
      // each commit is in the kernel before it is answered, so only a power
      // cut can lose posts, and only with --fast-sync.
      exec("PRAGMA synchronous = NORMAL");
      fullSync_ = options.sqliteFullSync;
      // The whole board is read at start and rows are updated all over it:
      // keep the pages in memory rather than re-reading them from the file.
      // No memory map of the file: a read from a mapping whose disk fails
      // kills the process with SIGBUS, a read into the cache returns an error.
      exec("PRAGMA cache_size = -65536");
      exec("PRAGMA mmap_size = 0");
      exec(kSchema);
      if (sqlite3_db_readonly(db_, "main") == 1) {
        throw StorageError("the file is read-only (check its permissions and its owner)");
      }
      sqlite3_file* journal = nullptr;
      if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK || journal == nullptr ||
          journal->pMethods != &kLogMethods) {
        throw StorageError("the write-ahead log is not open");
      }
      log_ = asLog(journal);
      // A server that cannot write would take requests and refuse every
      // post; a write at start proves the file, its log and its folder take
      // one (and takes the exclusive lock for good).
      testWrite();
      syncCommitted();
      upsert_ = prepare(kUpsert);
      selectAll_ = prepare(kSelectAll);
      struct stat own {};
      if (::fstat(lockFd_, &own) != 0) throw StorageError(std::string("fstat: ") + std::strerror(errno));
      dev_ = own.st_dev;
      ino_ = own.st_ino;
    } catch (const StorageError& e) {
      close();
      throw StorageError("database " + path + " cannot be used: " + e.what());
    }
  }

  ~SqliteStorage() override { close(); }

  std::vector<std::optional<PlayerRow>> applyBatch(std::span<const ScorePost> posts) override {
    std::vector<std::optional<PlayerRow>> results;
    results.reserve(posts.size());
    checkFile();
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
      // The commit's frames go to the kernel now, not at the next sync: from
      // here on it is answered, and a killed process must not take it along.
      if (int rc = log_->flush(); rc != SQLITE_OK) fail("write the log", rc);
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

  void syncCommitted() override {
    if (!fullSync_) return;
    // The log's own descriptor: a sync covers every write made to the file
    // before it, whichever descriptor made them.
    while (::fdatasync(log_->syncFd) != 0) {
      if (errno == EINTR) continue;
      throw StorageError(std::string("sync the write-ahead log: ") + std::strerror(errno), std::strerror(errno));
    }
  }

  std::optional<std::string> check(bool write) override {
    try {
      checkFile();
      if (write) {
        testWrite();
        syncCommitted();
      }
    } catch (const StorageError& e) {
      return e.brief();
    }
    return std::nullopt;
  }

 private:
  // A few system calls, so done before every batch: posts written into a
  // file that was deleted or replaced would be gone at the next start.
  void checkFile() {
    struct stat own {};
    struct stat named {};
    bool gone = ::fstat(lockFd_, &own) != 0 || own.st_nlink == 0 || ::stat(path_.c_str(), &named) != 0 ||
                named.st_dev != dev_ || named.st_ino != ino_;
    if (gone) {
      throw StorageError("database file " + path_ + " was deleted or replaced; posts are refused (restart the server)",
                         "database file was deleted or replaced");
    }
    struct stat log {};
    if (::fstat(log_->syncFd, &log) != 0 || log.st_nlink == 0) {
      throw StorageError("write-ahead log " + path_ + "-wal was deleted; posts are refused (restart the server)",
                         "write-ahead log was deleted");
    }
  }

  // Rewrites the header's user version with the value it has: a real write
  // transaction that changes nothing.
  void testWrite() {
    exec("BEGIN IMMEDIATE");
    try {
      sqlite3_stmt* st = prepare("PRAGMA user_version");
      int rc = sqlite3_step(st);
      long long version = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
      sqlite3_finalize(st);
      if (rc != SQLITE_ROW) fail("read the user version", rc);
      exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
      exec("COMMIT");
      if (int flushed = log_->flush(); flushed != SQLITE_OK) fail("write the log", flushed);
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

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
    if (create) {
      // The new file's entry in its folder must outlast a power cut too.
      std::size_t slash = path_.rfind('/');
      std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
      int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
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
    if (int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
      std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StorageError(why, sqlite3_errstr(rc));
    }
  }

  [[noreturn]] void fail(const char* what, int rc = 0) {
    if (rc == 0) rc = sqlite3_errcode(db_);
    throw StorageError(std::string(what) + ": " + (rc == sqlite3_errcode(db_) ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)),
                       sqlite3_errstr(rc));
  }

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
  bool fullSync_ = true;
  BufferedLog* log_ = nullptr;  // the write-ahead log, open from start to close
  dev_t dev_ = 0;               // the file opened, to notice when the path names another
  ino_t ino_ = 0;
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
