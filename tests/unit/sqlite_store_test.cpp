// The desktop's SQLite profile store: values survive a reopen, and a damaged, read-only or
// killed store never ends the game nor loses what was last written whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include <sqlite3.h>

#include "platform/desktop/SqliteStore.h"

namespace vm {
namespace {

namespace fs = std::filesystem;
using desktop::SqliteStore;

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmora-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "profile.db").string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, ec);
    fs::remove_all(dir);
  }
  int damagedCopies() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find("profile.db.damaged-") == 0 &&
          e.path().filename().string().find("-wal") == std::string::npos &&
          e.path().filename().string().find("-shm") == std::string::npos)
        ++n;
    return n;
  }
  fs::path dir;
  std::string path;
};

TEST_F(StoreFile, TypedValuesSurviveAReopen) {
  {
    SqliteStore s(path);
    s.set("balance", 15000000000.0);                    // as earlier builds wrote credits
    s.set("ledgerIn", std::int64_t{9007199254740993});  // as credits are written now: exact past 2^53
    s.set("notificationStatus", false);
    s.set("ratedStatus", std::string("rated"));
    s.set("lastPlayed", DateTime::fromCivil(2026, 12, 23, 10, 15, 42));
    s.set("soundStatus", std::string("off"));
    s.flush();
    s.set("soundStatus", StoreValue{});  // erased again
    s.flush();
    s.set("diamond", 4.0);  // a clean close writes what is pending
  }
  SqliteStore s(path);
  EXPECT_EQ(s.number("balance"), 15000000000.0);
  EXPECT_EQ(s.credits("balance"), 15000000000);
  EXPECT_EQ(s.credits("ledgerIn"), 9007199254740993);
  EXPECT_EQ(s.get("ledgerIn"), StoreValue(std::int64_t{9007199254740993}));
  EXPECT_EQ(s.flag("notificationStatus"), false);
  EXPECT_EQ(s.text("ratedStatus"), "rated");
  EXPECT_EQ(s.dateTime("lastPlayed")->iso(), "2026-12-23T10:15:42");
  EXPECT_FALSE(s.text("soundStatus"));
  EXPECT_EQ(s.number("diamond"), 4.0);
  // a value of another type reads as unset
  EXPECT_FALSE(s.number("ratedStatus"));
  EXPECT_FALSE(s.text("balance"));
  EXPECT_FALSE(s.flag("lastPlayed"));
  EXPECT_TRUE(s.movedAside().empty());
}

TEST_F(StoreFile, AnUnreadableFileIsMovedAsideAndTheGameStartsFresh) {
  const std::string sqliteHeader = "SQLite format 3";
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string validPrefix;
  {
    SqliteStore s(path);
    s.set("balance", 77.0);
    s.flush();
  }
  {
    std::ifstream in(path, std::ios::binary);
    validPrefix.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove(path);
  const Case cases[] = {
      {"garbage", std::string(5000, '\x5a')},
      {"truncated database", validPrefix.substr(0, 1500)},
      {"text file", "balance=5000\n"},
      {"header only", sqliteHeader + std::string(1, '\0')},
  };
  int expectedCopies = 0;
  for (const Case& c : cases) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    {
      SqliteStore s(path);
      ++expectedCopies;
      EXPECT_FALSE(s.movedAside().empty()) << c.what;
      EXPECT_EQ(s.notice().movedAside, s.movedAside()) << c.what;
      EXPECT_TRUE(fs::exists(s.movedAside())) << c.what;
      EXPECT_FALSE(s.notice().readOnly) << c.what;
      EXPECT_FALSE(s.number("balance")) << c.what;
      s.set("balance", 5000.0);
      s.flush();
      EXPECT_EQ(damagedCopies(), expectedCopies) << c.what;
    }
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(path + side);
  }
}

TEST_F(StoreFile, TableOfAnotherShapeIsMovedAside) {
  {
    SqliteStore s(path);
    s.flush();
  }
  // Someone else's database at our path: it opens, but holds no profile we can read.
  ASSERT_EQ(std::system(("sqlite3 '" + path + "' 'DROP TABLE profile; CREATE TABLE profile(x);' 2>/dev/null").c_str()),
            0);
  SqliteStore s(path);
  EXPECT_FALSE(s.movedAside().empty());
  s.set("balance", 1.0);
  s.flush();
  SqliteStore again(path);
  EXPECT_EQ(again.number("balance"), 1.0);
}

// A row that cannot be read leaves the rest of the profile good: it is skipped, nothing is moved.
TEST_F(StoreFile, RowsThatCannotBeReadAreSkipped) {
  // A table of our columns made by someone who allowed NULLs.
  ASSERT_EQ(std::system(("sqlite3 '" + path +
                         "' \"CREATE TABLE profile (store TEXT, key TEXT, type TEXT, value, PRIMARY KEY (store, key));"
                         "INSERT INTO profile VALUES ('myScoresObject', 'balance', 'number', 77);"
                         "INSERT INTO profile VALUES ('myScoresObject', NULL, 'number', 5);"
                         "INSERT INTO profile VALUES ('myScoresObject', 'diamond', NULL, 5);"
                         "INSERT INTO profile VALUES ('myScoresObject', 'ratedStatus', 'text', NULL);"
                         "INSERT INTO profile VALUES ('myScoresObject', 'lastPlayed', 'date', 'soon');"
                         "INSERT INTO profile VALUES ('myScoresObject', 'soundStatus', 'text', 'off');\"")
                            .c_str()),
            0);
  SqliteStore s(path);
  EXPECT_TRUE(s.movedAside().empty());
  EXPECT_FALSE(s.notice().readOnly);
  EXPECT_EQ(s.skippedRows(), 4);
  EXPECT_EQ(s.number("balance"), 77.0);
  EXPECT_EQ(s.text("soundStatus"), "off");
  EXPECT_FALSE(s.number("diamond"));
  EXPECT_FALSE(s.text("ratedStatus"));
  EXPECT_FALSE(s.dateTime("lastPlayed"));
  s.set("balance", 78.0);
  s.flush();
  EXPECT_EQ(SqliteStore(path).number("balance"), 78.0);
  EXPECT_EQ(damagedCopies(), 0);
}

// Runs `body` in a child process that cannot write what its owner may not. Tests run as root, and
// root writes anywhere: the child then drops to nobody. Returns the child's exit code; 0 means
// every check held. The child first makes sure the file really cannot be written, or the test
// would prove nothing.
int unprivileged(const std::string& path, const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child < 0) return 101;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(102);
    if (::access(path.c_str(), W_OK) == 0 && ::access(fs::path(path).parent_path().c_str(), W_OK) == 0) ::_exit(103);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A profile that can be read but not written is not damaged: it is read and played from memory,
// the store says so, and the file stays as it was, where it was.
TEST_F(StoreFile, AReadableFileThatCannotBeWrittenIsPlayedFromMemory) {
  struct Case {
    const char* what;
    fs::perms file, folder;
  };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const fs::perms ro = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms folderRw = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  const fs::perms folderRo = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  const Case cases[] = {
      {"read-only file", ro, folderRw},
      {"read-only folder", rw, folderRo},
      {"both", ro, folderRo},
  };
  for (const Case& c : cases) {
    fs::permissions(dir, folderRw);
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(path + side);
    {
      SqliteStore s(path);
      s.set("balance", 77.0);
      s.set("lastPlayed", DateTime::fromCivil(2026, 12, 23, 11, 15, 0));
      s.flush();
    }
    // The player owns the file; only the permissions stand in the way.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << c.what;
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0) << c.what;
    fs::permissions(path, c.file);
    fs::permissions(dir, c.folder);
    const int code = unprivileged(path, [&] {
      SqliteStore s(path);
      if (!s.notice().readOnly) return 1;
      if (!s.notice().movedAside.empty()) return 2;
      if (s.number("balance") != 77.0) return 3;
      if (!s.dateTime("lastPlayed")) return 4;
      s.set("balance", 80.0);
      s.flush();  // goes on from memory
      if (s.number("balance") != 80.0) return 5;
      return 0;
    });
    EXPECT_EQ(code, 0) << c.what;
    fs::permissions(dir, folderRw);
    EXPECT_EQ(damagedCopies(), 0) << c.what;
    EXPECT_EQ(SqliteStore(path).number("balance"), 77.0) << c.what;
  }
}

// A damaged file in a folder that will not let it be moved: play starts afresh from memory, and the
// file is left exactly as it was for a look later.
TEST_F(StoreFile, ADamagedFileThatCannotBeMovedIsLeftAlone) {
  const std::string garbage(5000, '\x5a');
  {
    std::ofstream out(path, std::ios::binary);
    out << garbage;
  }
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const int code = unprivileged(path, [&] {
    SqliteStore s(path);
    if (!s.notice().readOnly || !s.notice().movedAside.empty()) return 1;
    if (s.number("balance")) return 2;
    s.set("balance", 5000.0);
    s.flush();
    return s.number("balance") == 5000.0 ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
  fs::permissions(dir, fs::perms::owner_all);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
  EXPECT_EQ(damagedCopies(), 0);
}

// A write that fails after the store opened (here another copy of the game holds the file's write
// lock past the wait) does not end the game: the store goes on from memory and says so.
TEST_F(StoreFile, AWriteThatFailsLaterGoesOnFromMemory) {
  SqliteStore s(path);
  s.set("balance", 77.0);
  s.flush();
  EXPECT_FALSE(s.notice().readOnly);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  s.set("balance", 80.0);
  EXPECT_NO_THROW(s.flush());
  EXPECT_TRUE(s.notice().readOnly);
  EXPECT_EQ(s.number("balance"), 80.0);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  s.set("balance", 81.0);
  s.flush();  // no more attempts this run: what was on disk stays
  EXPECT_EQ(s.number("balance"), 81.0);
  EXPECT_EQ(SqliteStore(path).number("balance"), 77.0);
}

// A process killed at any moment of a flush leaves the old or the new values, never a mix or a
// damaged file: each flush writes the balance and a mirror of it in one transaction.
TEST_F(StoreFile, KillDuringWritesNeverDamagesTheStore) {
  std::mt19937 rng(7);
  double last = -1;
  for (int kill = 0; kill < 200; ++kill) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SqliteStore s(path);
      double n = s.number("balance").value_or(0);
      for (;;) {
        n += 1;
        s.set("balance", n);
        s.set("mirror", n);
        s.set("note", std::string(200 + static_cast<int>(n) % 300, 'x'));
        s.flush();
      }
    }
    ::usleep(std::uniform_int_distribution<int>(500, 6000)(rng));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    SqliteStore s(path);
    ASSERT_TRUE(s.movedAside().empty()) << "kill " << kill;
    auto balance = s.number("balance"), mirror = s.number("mirror");
    if (!balance) {
      ASSERT_FALSE(mirror) << "kill " << kill;
      continue;
    }
    ASSERT_EQ(balance, mirror) << "kill " << kill;
    ASSERT_GE(*balance, last) << "kill " << kill;
    last = *balance;
  }
  EXPECT_GT(last, 0);
}

TEST_F(StoreFile, DateTimesKeepTheirMilliseconds) {
  const DateTime whole = DateTime::fromCivil(2026, 12, 23, 11, 15, 0);
  const DateTime fraction = DateTime::fromCivil(2026, 12, 23, 11, 15, 42, 250);
  {
    SqliteStore s(path);
    s.set("lastPlayed", whole);
    s.set("other", fraction);
    s.flush();
  }
  // the whole minute the game stores is written exactly as earlier builds wrote and read it
  ASSERT_EQ(std::system(("test \"$(sqlite3 '" + path +
                         "' \"SELECT value FROM profile WHERE key = 'lastPlayed'\")\" = 2026-12-23T11:15:00")
                            .c_str()),
            0);
  SqliteStore s(path);
  EXPECT_EQ(s.dateTime("lastPlayed"), whole);
  EXPECT_EQ(s.dateTime("other"), fraction);
}

}  // namespace
}  // namespace vm
