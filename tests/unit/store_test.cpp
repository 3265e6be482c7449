#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/services/Stores.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

class StoreFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("velmora-store-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "profile.db").string();
  }
  void TearDown() override { fs::remove_all(dir); }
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
    s.set("balance", 15000000000.0);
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

TEST(MemoryStore, KeepsTypedValuesAndCountsFlushes) {
  MemoryStore s;
  s.set("balance", 5.0);
  s.set("ratedStatus", std::string("rated"));
  s.flush();
  EXPECT_EQ(s.number("balance"), 5.0);
  EXPECT_FALSE(s.flag("balance"));
  s.set("balance", StoreValue{});
  EXPECT_FALSE(s.number("balance"));
  EXPECT_EQ(s.flushes, 1);
}

}  // namespace
}  // namespace vm
