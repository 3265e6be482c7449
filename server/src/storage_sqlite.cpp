// SQLite engine: one file owned by one server process (a lock on the file
// makes a second process on the same file stop at start instead of serving a
// board that goes stale).
//
// SQLite's own file layer and write-ahead log decide what is on disk, and
// `PRAGMA synchronous` when it is synced. The file is open in SQLite's normal
// locking mode, so other processes can read it and back it up while the
// server runs (`velmora-scores backup`, `sqlite3 -readonly`): each sees the
// board as of one commit. Checkpoints, which copy the log into the database
// and sync it, run on a thread of their own with a connection of their own,
// beside the commits, not in the way of an answer.
//
// The price of sharing the file: the log's index is a shared, memory-mapped
// -shm file, and a write into that mapping kills the process with SIGBUS
// when the file stops taking it. SQLite allocates the file's pages before it
// maps them, so a full disk fails a commit with an error instead; only a
// -shm made immutable or truncated by hand can still do it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "storage.h"

namespace vm::scores {

// [SECTIONS]
//   Statements and file helpers
//   The SQLite storage
//   Opening, and the live backup

// ---- Statements and file helpers ----------------------------------------------------------------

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

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new file's entry in its folder must outlast a power cut too.
void syncFolderOf(const std::string& path) {
  int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// ---- The SQLite storage -------------------------------------------------------------------------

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
    if (exists) checkWritable();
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
      // No checkpoint at commit: the checkpointer thread copies the log each
      // time it has grown by kCheckpointPages, while the next commits are
      // written; the writer copies only a short rest (see onCommit).
      exec("PRAGMA wal_autocheckpoint = 0");
      sqlite3_wal_hook(db_, &SqliteStorage::onCommit, this);
      // SQLite writes and syncs the log itself, at COMMIT, before the writer
      // answers the posts of the batch: FULL syncs every commit, so nothing
      // answered is lost even in a power cut; NORMAL (--fast-sync) syncs at
      // checkpoints only, so a killed process loses nothing answered, and a
      // power cut may lose the last commits. A commit whose write or sync
      // fails is rolled back by SQLite and its posts are refused.
      synchronous_ = options.sqliteFullSync ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL";
      exec(synchronous_);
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
      // A server that cannot write would take requests and refuse every
      // post; a write at start proves the file, its log and its folder take
      // one.
      testWrite();
      // A descriptor on the log of our own, only to notice when someone
      // deletes it under the server: SQLite would go on writing to a file no
      // one can find again.
      walFd_ = ::open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
      if (walFd_ < 0) throw StorageError("the write-ahead log is not open: " + std::string(std::strerror(errno)));
      upsert_ = prepare(kUpsert);
      selectAll_ = prepare(kSelectAll);
      struct stat own {};
      if (::fstat(lockFd_, &own) != 0) throw StorageError(std::string("fstat: ") + std::strerror(errno));
      dev_ = own.st_dev;
      ino_ = own.st_ino;
      startCheckpointer();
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
    batchStarted_ = std::chrono::steady_clock::now();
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
      rollBack();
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

  std::optional<std::string> check(bool write) override {
    try {
      checkFile();
      if (write) testWrite();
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
    if (::fstat(walFd_, &log) != 0 || log.st_nlink == 0) {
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
    } catch (...) {
      rollBack();
      throw;
    }
  }

  // After a failed transaction. When it failed for want of space, a
  // checkpoint lets the next commit write the log from its start again, over
  // the space the file already has, rather than at its end.
  void rollBack() {
    bool full = (sqlite3_errcode(db_) & 0xff) == SQLITE_FULL;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (full) askForCheckpoint();
  }

  // Called by SQLite on the writer's thread after each commit, with the
  // number of pages in the log.
  static int onCommit(void* self, sqlite3* db, const char* name, int pages) {
    auto* storage = static_cast<SqliteStorage*>(self);
    if (pages < storage->askedAtPages_) storage->askedAtPages_ = 0;  // the log started again
    if (pages >= kMaxLogPages || storage->tailIsShort(pages)) {
      // Copies what the checkpointer left (little, or the log is at its
      // limit); the log is then copied whole, so the next commit starts it
      // from its beginning again.
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      storage->askedAtPages_ = 0;
    } else if (pages - storage->askedAtPages_ >= kCheckpointPages || pages >= kCatchUpPages) {
      storage->askedAtPages_ = pages;
      storage->askForCheckpoint();
    }
    return SQLITE_OK;
  }

  // A pass of the checkpointer copies the log as far as it went when the
  // pass began, so while posts keep coming it never copies all of it, and
  // the log only starts again from its beginning once the writer has copied
  // the rest itself (SQLite restarts a log that is copied whole at the next
  // commit). Where that rest is short and commits are quick, the writer
  // copies it at once: a few dozen pages and two syncs, under a millisecond,
  // up to about 3 ms for kShortTailPages. Under light load that happens
  // after the first pass, and the log stays about kCheckpointPages long.
  // Under heavy load, the log grows to kCatchUpPages, where a pass is asked
  // for at every commit: each pass leaves a shorter rest than the one
  // before, until it is short. On a slow disk, two syncs would hold the
  // answers up longer than a commit does, so the writer leaves it to the
  // passes; only a log that reaches kMaxLogPages all the same has the writer
  // copy whatever is left. The log stays well under 20 MB either way: a
  // small disk must keep room for the database to grow at a checkpoint.
  bool tailIsShort(int pages) {
    std::lock_guard lock(checkpointMutex_);
    if (checkpointRunning_ || copiedTo_ == 0 || pages < copiedTo_) return false;
    if (std::chrono::steady_clock::now() - batchStarted_ > kQuickCommit) return false;
    bool shortTail = pages - copiedTo_ <= kShortTailPages;
    copiedTo_ = 0;  // one try per pass
    return shortTail;
  }

  void askForCheckpoint() {
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointWanted_ = true;
    }
    checkpointCv_.notify_one();
  }

  // Its own connection: a passive checkpoint copies what earlier commits
  // wrote while the writer goes on appending. Once it has copied the whole
  // log, the writer's next commit starts the log from its beginning again,
  // so the file stays about kCheckpointPages long.
  void startCheckpointer() {
    if (sqlite3_open_v2(path_.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      throw StorageError(std::string("cannot open the checkpoint connection: ") +
                         (checkpointDb_ ? sqlite3_errmsg(checkpointDb_) : "out of memory"));
    }
    // The same sync as the writer's: FULL and NORMAL both sync the database
    // file at the end of a checkpoint, before the log may be written over.
    sqlite3_exec(checkpointDb_, synchronous_, nullptr, nullptr, nullptr);
    sqlite3_exec(checkpointDb_, "PRAGMA mmap_size = 0", nullptr, nullptr, nullptr);
    // Signals are for the event loops, which may not be running yet: the
    // thread starts with every one blocked (it inherits the mask it is
    // made with).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    checkpointer_ = std::thread([this] {
      std::unique_lock lock(checkpointMutex_);
      for (;;) {
        checkpointCv_.wait(lock, [&] { return checkpointWanted_ || checkpointStop_; });
        if (checkpointStop_) return;
        checkpointWanted_ = false;
        checkpointRunning_ = true;
        lock.unlock();
        // A failure (a full disk, a read error) leaves the log as it was;
        // the next commit asks again.
        int logged = 0, copied = 0;
        int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        lock.lock();
        checkpointRunning_ = false;
        copiedTo_ = rc == SQLITE_OK && copied == logged ? copied : 0;
      }
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void stopCheckpointer() {
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointStop_ = true;
    }
    checkpointCv_.notify_one();
    if (checkpointer_.joinable()) checkpointer_.join();
    if (checkpointDb_) sqlite3_close(checkpointDb_);
    checkpointDb_ = nullptr;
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

  // SQLite itself tells a file it may not write only as "disk I/O error"
  // or "attempt to write a readonly database", without saying which file or
  // why. The database, its log and index (where they exist) and their folder
  // (which must take a new log) are tried first, each as the server uses it.
  void checkWritable() {
    std::string folder = folderOf(path_);
    auto refuse = [&](const std::string& what, int err) {
      std::string why = err == EROFS    ? "it is on a read-only file system"
                        : err == EPERM  ? "permission denied (it is immutable or append-only: see lsattr)"
                        : err == EACCES ? "permission denied for user id " + std::to_string(::geteuid()) +
                                              " (check its owner and mode)"
                                        : std::strerror(err);
      throw StorageError("database " + path_ + " cannot be used: " + what + " cannot be written: " + why);
    };
    for (const char* end : {"", "-wal", "-shm"}) {
      std::string file = path_ + end;
      int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
      } else if (errno != ENOENT) {
        refuse(file, errno);
      }
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) refuse("folder " + folder + " (for the log)", errno);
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
      syncFolderOf(path_);
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
      close();
      throw StorageError("database " + path_ + " is in use by another server process (use PostgreSQL to run several)");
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
    throw StorageError(
        std::string(what) + ": " + (rc == sqlite3_errcode(db_) ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)),
        sqlite3_errstr(rc));
  }

  void close() {
    stopCheckpointer();
    sqlite3_finalize(upsert_);
    sqlite3_finalize(selectAll_);
    upsert_ = selectAll_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    if (walFd_ >= 0) ::close(walFd_);
    walFd_ = -1;
    // Closed last: closing any descriptor of the file drops SQLite's own locks.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
  }

  std::string path_;
  int walFd_ = -1;  // the write-ahead log, to see whether it is still there
  const char* synchronous_ = "PRAGMA synchronous = FULL";

  // A pass is asked for each time the log has grown by kCheckpointPages, as
  // SQLite's own automatic checkpoint would run. Asking at every commit from
  // there on (as this did first) had the checkpointer sync both files
  // hundreds of times a second, and each of those syncs held up the
  // writer's own. With 64 clients on 100,000 players: 42,000 posts a second
  // and a p99 of 3 ms that way; spaced passes with this catch-up, 53,000 to
  // 58,000 and 4 to 5 ms; spaced passes with nothing but a limit of 16,000
  // pages to end a log, 55,000 but 11 ms, the writer's own copy of up to a
  // thousand pages at the limit taking 12 ms each time, and a log of 64 MB
  // that filled a small disk.
  static constexpr int kCheckpointPages = 1000;
  static constexpr int kCatchUpPages = 2000;
  static constexpr int kMaxLogPages = 4000;
  static constexpr int kShortTailPages = 256;
  static constexpr std::chrono::microseconds kQuickCommit{2000};
  std::chrono::steady_clock::time_point batchStarted_{};  // when the batch being committed began
  sqlite3* checkpointDb_ = nullptr;
  std::thread checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointCv_;
  bool checkpointWanted_ = false;
  bool checkpointRunning_ = false;
  int copiedTo_ = 0;      // how far the checkpointer's last whole pass copied the log
  int askedAtPages_ = 0;  // the log's length when a checkpoint was last asked for (writer's thread)
  bool checkpointStop_ = false;
  dev_t dev_ = 0;  // the file opened, to notice when the path names another
  ino_t ino_ = 0;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* selectAll_ = nullptr;
  int lockFd_ = -1;
};

}  // namespace

// ---- Opening, and the live backup ---------------------------------------------------------------

std::unique_ptr<Storage> openSqlite(const std::string& path, const StorageOptions& options) {
  return std::make_unique<SqliteStorage>(path, options);
}

std::int64_t backupSqlite(const std::string& path, const std::string& dest) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw StorageError("database " + path + ": " + std::strerror(errno));
  if (::stat(dest.c_str(), &st) == 0) throw StorageError(dest + " exists already (a backup never overwrites)");
  std::string partial = dest + ".partial";
  ::unlink(partial.c_str());
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  auto closeBoth = [&] {
    sqlite3_close(from);
    sqlite3_close(to);
    from = to = nullptr;
  };
  auto fail = [&](const std::string& what, sqlite3* db) {
    std::string why = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    closeBoth();
    ::unlink(partial.c_str());
    throw StorageError(why);
  };
  if (sqlite3_open_v2(path.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) fail("open " + path, from);
  sqlite3_busy_timeout(from, 5000);
  if (sqlite3_open_v2(partial.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    fail("create " + partial, to);
  }
  // All pages in one step: one read transaction, so the copy is the
  // database as of one commit, whatever the server commits meanwhile (a
  // reader in WAL mode neither waits for the writer nor holds it up).
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (backup == nullptr) fail("back up", to);
  int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) fail("back up " + path, to);
  // The copy is an ordinary database: no log beside it to lose.
  char* err = nullptr;
  if (sqlite3_exec(to, "PRAGMA journal_mode = DELETE", nullptr, nullptr, &err) != SQLITE_OK) {
    sqlite3_free(err);
    fail("set the copy's journal", to);
  }
  sqlite3_stmt* st2 = nullptr;
  std::string verdict;
  std::int64_t players = 0;
  if (sqlite3_prepare_v2(to, "PRAGMA integrity_check", -1, &st2, nullptr) == SQLITE_OK &&
      sqlite3_step(st2) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st2, 0));
    verdict = text ? text : "";
  }
  sqlite3_finalize(st2);
  if (verdict != "ok") fail("the copy fails its integrity check (" + verdict + ")", to);
  if (sqlite3_prepare_v2(to, "SELECT count(*) FROM players", -1, &st2, nullptr) == SQLITE_OK &&
      sqlite3_step(st2) == SQLITE_ROW) {
    players = sqlite3_column_int64(st2, 0);
  }
  sqlite3_finalize(st2);
  closeBoth();
  int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced || ::rename(partial.c_str(), dest.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(partial.c_str());
    throw StorageError("write " + dest + ": " + why);
  }
  syncFolderOf(dest);
  return players;
}

}  // namespace vm::scores
