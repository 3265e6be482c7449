// The server as the game and a browser meet it: real HTTP over loopback to
// the real binary, once on SQLite and once on PostgreSQL.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "harness.h"
#include "storage.h"

namespace vm::scores::testing {
namespace {

// Runs the server binary as a child process, drives it over loopback sockets, and judges it by its
// answers, its page HTML, its logs and what is left in its database. A test usually starts a
// ServerProcess on port 0, reads the port it was given, then sends through the one-shot helpers
// post, page and request, or through a Client where one connection must be held open. ServerTest
// runs its cases on both engines, while the later fixtures use one engine for file, disk, site,
// limit and failover behaviour. Data lives in a temporary directory or a fresh database per test,
// so ranks and counts can be checked exactly. Restart tests must end the first server before
// starting the next, because an SQLite file admits one server at a time.
const std::string kKeyA = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
// A second well-formed key. It tells a wrong key, answered 403, from a malformed one, answered
// 400.
const std::string kKeyB = "a1b2c3d4e5f60718293a4b5c6d7e8f90";

// Resumes one character after each hit, so overlapping matches count: "aa" occurs twice in "aaa".
// Tests use it to count table rows by a fragment of their tag.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Builds the whole request as one string for a Client, so a test can send on many connections
// before it reads the first answer. `body` must already be form-encoded, since Content-Length is
// taken from its size as it stands.
std::string postBytes(const std::string& body) {
  return "POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Lines of `text` that contain `part`.
std::size_t linesWith(const std::string& text, const std::string& part) {
  // Counts a line once however often `part` occurs in it, unlike count(). The log tests need lines
  // here, because one log line may repeat a phrase.
  std::size_t n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

// Sets or clears the immutable attribute; false when this system does not let us.
bool setImmutable(const std::string& path, bool on) {
  // The path stands between single quotes in a shell command, so it must not contain one itself.
  // The shell's error output is dropped because a refusal is an expected outcome that the caller
  // handles.
  std::string cmd = std::string("chattr ") + (on ? "+i" : "-i") + " '" + path + "' 2>/dev/null";
  // Zero means that the shell ran and chattr succeeded. A shell that could not be started and a
  // chattr that was refused both come back as false.
  return std::system(cmd.c_str()) == 0;
}

// What another process sees of an SQLite file: the result code of opening
// it and running `sql` (first column of the first row into `value`).
// `flags` opens it read-write, as the next server to start would.
int outsideQuery(const std::string& path, const std::string& sql, std::string& value,
                 int flags = SQLITE_OPEN_READONLY) {
  sqlite3* db = nullptr;
  // No busy timeout is set on this connection, so a locked file gives SQLITE_BUSY at once instead
  // of waiting. The caller decides whether that is acceptable.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      // Takes a single step. A row becomes SQLITE_OK, while a statement that yields no row returns
      // SQLITE_DONE and leaves `value` untouched, so comparing the result with SQLITE_OK also
      // demands that there was a row.
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        // SQL NULL comes back as a null pointer and is turned into "". The text belongs to the
        // statement, so it is copied into `value` before the statement is finalized.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        value = text ? text : "";
        rc = SQLITE_OK;
      }
    }
    // `st` is still null when the prepare failed, and finalizing null does nothing, so both paths
    // can share this line.
    sqlite3_finalize(st);
  }
  // Closed after a failed open as well, because SQLite usually hands out a handle even then, to
  // carry the error.
  sqlite3_close(db);
  // Keeps the primary result code, so that an extended one such as SQLITE_BUSY_SNAPSHOT (517)
  // compares equal to SQLITE_BUSY (5).
  return rc & 0xff;
}

// The table row of a rank, "" when there is none.
std::string row(const std::string& html, int rank) {
  // The closing quote is part of the search, which keeps rank 1 from matching the row with id
  // "r10" or "r100".
  std::size_t at = html.find("id=\"r" + std::to_string(rank) + "\"");
  if (at == std::string::npos) return "";
  // The result starts at the id attribute, not at the tag, so attributes written before the id are
  // not in it. It ends just before the closing tag.
  return html.substr(at, html.find("</tr>", at) - at);
}

// The parameter is the engine's name. SetUp settles the database once, and start() may then be
// called several times in a test: each call runs a further process on that same database, which is
// how restarts are tested.
class ServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // Only the address is made here. The file itself appears when start() passes --create to the
    // server.
    if (GetParam() == "sqlite") {
      db_ = "sqlite:" + dir_.path() + "/scores.db";
    } else {
      // A new database for each test, so that counts such as "of 3" are not disturbed by another
      // test's players.
      db_ = Postgres::instance().freshDatabase();
    }
  }

  // Starts a server on this test's database; the default lets every request through.
  ServerProcess& start(std::vector<std::string> extra = {"--rate", "0"}) {
    // Held by pointer so that the reference returned below stays valid when a later start() makes
    // the vector grow.
    auto server = std::make_unique<ServerProcess>();
    // Port 0 lets the system pick a free port, which the test then reads through port(). Caller
    // options are appended, and a list passed as `extra` replaces the default, so a test that
    // gives its own options must repeat "--rate", "0" if it wants no rate limit.
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db_, "--create"};
    args.insert(args.end(), extra.begin(), extra.end());
    bool started = server->start(args);
    EXPECT_TRUE(started) << server->errorOutput();
    // An ASSERT cannot be used in a function that returns a value. The expectation above records
    // the server's output, and the throw ends the test before anything uses the port of a server
    // that is not running.
    if (!started) throw std::runtime_error("server did not start");
    servers_.push_back(std::move(server));
    return *servers_.back();
  }

  // Encodes the identifier for the URL, so tests pass it raw. Tests of broken escapes call page()
  // directly, since encoding here would turn them into valid ones.
  std::string pageFor(int port, const std::string& deviceId, const std::string& balance = "5000") {
    Response r = page(port, balance, encode(deviceId));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.body;
  }

  // Declared before servers_, so it is destroyed after them: the process objects are gone before
  // the directory with the database is.
  TempDir dir_;
  std::string db_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
};

TEST_P(ServerTest, PostedScoresRankByBestBalanceAndShowAliasesOnly) {
  // Uses the default options, so none of the posts and page loads below can meet the rate limit.
  int port = start().port();
  // Fields in any order, and a field the server does not know.
  EXPECT_EQ(post(port, "userData=%7B%22levelNumber%22%3A%207%7D&deviceKey=" + kKeyA +
                           "&score=5000&extra=1&deviceID=player-one&status=postScore")
                .status,
            200);
  // Devices two and three use the same key. Keys are checked per device, so this is no conflict.
  EXPECT_EQ(post(port, scoreForm("player-two", kKeyB, 1234567, 12)).status, 200);
  // A lower balance later: the best stays for the ranking, the latest is kept too.
  EXPECT_EQ(post(port, scoreForm("player-two", kKeyB, 300, 13)).status, 200);
  EXPECT_EQ(post(port, scoreForm("player-three", kKeyB, 5000, 2)).status, 200);

  std::string html = pageFor(port, "player-one");
  // The row joins the best balance to the latest level: 1,234,567 was posted with level 12, but 13
  // came with the later post of 300.
  EXPECT_NE(row(html, 1).find("<td class=\"n\">1,234,567</td><td class=\"n\">13</td>"), std::string::npos) << html;
  EXPECT_NE(pageFor(port, "player-two").find("Best 1,234,567 credits, now 300, level 13"), std::string::npos);
  // Equal balances: who got there first ranks first.
  EXPECT_NE(row(html, 2).find("<td class=\"n\">5,000</td><td class=\"n\">7</td>"), std::string::npos) << html;
  // Players one and three both hold 5000. Player one posted first and so has rank 2 with level 7,
  // which leaves rank 3 with level 2 to player three.
  EXPECT_NE(row(html, 3).find("<td class=\"n\">5,000</td><td class=\"n\">2</td>"), std::string::npos) << html;
  // Inside the top rows the own row is marked by a style rule for its id, not by a class on the
  // row, so the row markup is the same for each viewer.
  EXPECT_NE(html.find("#r2 td{"), std::string::npos) << "own row highlighted";
  EXPECT_NE(html.find("rank <b>#2</b> of 3"), std::string::npos);
  // Other players appear under aliases, never under their identifiers.
  EXPECT_EQ(html.find("player-two"), std::string::npos);
  EXPECT_EQ(html.find("player-three"), std::string::npos);
  // The opening tag with the id directly after it matches plain rows, and three devices posted, so
  // there must be exactly three.
  EXPECT_EQ(count(html, "<tr id=\"r"), 3u);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

// Each body spoils one thing in an otherwise valid post. The board is looked at after all of them,
// so a refusal that still stored a score or bound a key would show up at the end.
TEST_P(ServerTest, RefusedPostsAnswer4xxAndChangeNothing) {
  int port = start().port();
  const std::string level = "&userData=" + encode("{\"levelNumber\": 3}");
  const std::string key = "&deviceKey=" + kKeyA;
  // The score comes last, so appending "&score=6" or "&deviceID=other" to the result makes a
  // repeated field, which must be refused rather than resolved to the first or last value.
  auto form = [&](const std::string& score) {
    return "status=postScore&deviceID=dev" + level + key + "&score=" + score;
  };
  // The first two scores are one past either end of a signed 64-bit integer, and the next ones are
  // spellings that a lenient parser would accept. The identifiers cover bad and cut-off percent
  // escapes, a NUL, a broken UTF-8 sequence, an encoded surrogate and a line feed. An absent key
  // is answered 403, while a key that is present but malformed gives 400, and an oversized body
  // 413.
  struct Case {
    std::string body;
    int status;
  } cases[] = {
      {form("9223372036854775808"), 400},
      {form("-9223372036854775809"), 400},
      {form("1e9"), 400},
      {form("12abc"), 400},
      {form("5.0"), 400},
      {form(""), 400},
      {form("+5"), 400},
      {form("5") + "&score=6", 400},
      {form("5") + "&deviceID=other", 400},
      {"deviceID=dev&score=5" + level + key, 400},
      {"status=postScore&score=5" + level + key, 400},
      {"status=postScore&deviceID=dev" + level + key, 400},
      {"status=postScore&deviceID=dev&score=5" + key, 400},
      {"status=getScore&deviceID=dev&score=5" + level + key, 400},
      {"status=postScore&deviceID=" + std::string(1024, 'd') + "&score=5" + level + key, 400},
      {"status=postScore&deviceID=d%zzv&score=5" + level + key, 400},
      {"status=postScore&deviceID=dev%&score=5" + level + key, 400},
      {"status=postScore&deviceID=de%00v&score=5" + level + key, 400},
      {"status=postScore&deviceID=de%C3%28v&score=5" + level + key, 400},
      {"status=postScore&deviceID=de%ED%A0%80v&score=5" + level + key, 400},
      {"status=postScore&deviceID=de%0Av&score=5" + level + key, 400},
      {"status=postScore&deviceID=&score=5" + level + key, 400},
      {"status=postScore&deviceID=dev&score=5&userData=" + encode("{\"levelNumber\": 0}") + key, 400},
      {"status=postScore&deviceID=dev&score=5&userData=" + encode("{\"levelNumber\": -1}") + key, 400},
      {"status=postScore&deviceID=dev&score=5&userData=" + encode("{\"levelNumber\": 2.5}") + key, 400},
      {"status=postScore&deviceID=dev&score=5&userData=" + encode("{\"level\": 2}") + key, 400},
      {"status=postScore&deviceID=dev&score=5&userData=" + encode("{\"levelNumber\": 2, \"x\": 1}") + key, 400},
      {"status=postScore&deviceID=dev&score=5&userData=7" + key, 400},
      {"status=postScore&deviceID=dev&score=5" + level + "&deviceKey=short", 400},
      {"status=postScore&deviceID=dev&score=5" + level + "&deviceKey=" + std::string(32, '<'), 400},
      {"status=postScore&deviceID=dev&score=5" + level, 403},
      {form("5") + "&pad=" + std::string(5000, 'x'), 413},
  };
  for (const Case& c : cases) {
    Response r = post(port, c.body);
    // The body is cut in the message because one of the cases is more than 5000 bytes long.
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 200) << " -> " << r.body;
    // An answer this short cannot be repeating the 1024-character identifier or the 5000 bytes of
    // padding back to the sender.
    EXPECT_LT(r.body.size(), 200u);
  }
  // The body is a valid post, so only the declared content type can be the reason for the refusal.
  EXPECT_EQ(request(port, "POST", "/post/velmo/score/", form("5"), "Content-Type: application/json\r\n").status, 415);
  EXPECT_EQ(request(port, "GET", "/post/velmo/score/").status, 405);
  // "dev" is the device in most of the bodies above, and none of them may have put it or another
  // device on the board.
  EXPECT_NE(pageFor(port, "dev").find("No scores yet"), std::string::npos);

  // The extremes of the range are fine, and a balance can be below zero.
  EXPECT_EQ(post(port, form("-9223372036854775808")).status, 200);
  // The lowest value went in first for the same device, so the best must move from one end of the
  // range to the other. The page then has to group all nineteen digits.
  EXPECT_EQ(post(port, form("9223372036854775807")).status, 200);
  EXPECT_NE(pageFor(port, "dev").find("9,223,372,036,854,775,807"), std::string::npos);
}

// The first accepted post binds its key to the device. Later posts for that device are compared
// with it, and a mismatch is refused before the score counts.
TEST_P(ServerTest, TheFirstKeyOfADeviceIsTheOnlyOneThatCanPostForIt) {
  int port = start().port();
  EXPECT_EQ(post(port, scoreForm("dev", kKeyA, 100, 1)).status, 200);
  EXPECT_EQ(post(port, scoreForm("dev", kKeyA, 200, 2)).status, 200);
  // The refused score is far above the stored 200, so had it been taken, both the best balance and
  // the level on the page would be different.
  Response other = post(port, scoreForm("dev", kKeyB, 999999, 9));
  EXPECT_EQ(other.status, 403);
  // Leaving the key out is no way around the binding: a device that already has a key gives the
  // same 403.
  EXPECT_EQ(post(port, "status=postScore&deviceID=dev&score=999999&userData=" + encode("{\"levelNumber\": 9}")).status,
            403);
  // Another device may bind the same key text; only the pairing matters.
  EXPECT_EQ(post(port, scoreForm("dev-2", kKeyB, 50, 1)).status, 200);
  std::string html = pageFor(port, "dev");
  // Best and current are both 200 at level 2, the values of the second post with the right key.
  // Neither refused post changed either of them.
  EXPECT_NE(html.find("Best 200 credits, now 200, level 2"), std::string::npos) << html;
  EXPECT_EQ(html.find("999,999"), std::string::npos);
}

// Posts each identifier and then asks for its page, so the text passes through form decoding,
// storage, lookup by identifier and HTML output. A failure in any of these either loses a row or
// lets markup through.
TEST_P(ServerTest, HostileIdentifiersAreStoredAndShownAsPlainText) {
  int port = start().port();
  // The list mixes HTML, SQL quoting, text shaped like a PostgreSQL array literal with quotes and
  // backslashes, and multi-byte UTF-8. The last one checks that ordinary non-ASCII names come
  // through as well.
  const std::vector<std::string> ids = {
      "<script>alert(1)</script>",
      "\"><img src=x onerror=alert(1)>",
      "'; DROP TABLE players; --",
      "x' OR '1'='1",
      "Robert\"); DELETE FROM players WHERE (\"1\"=\"1",
      "{\"a\",\"b\\\\\"}",
      "caf\xC3\xA9 \xF0\x9F\x8E\xB0",
  };
  // Asserted rather than expected, because the second loop counts on all seven rows being there.
  // The balance is the same for all, so each page can be checked for 777.
  for (const std::string& id : ids) ASSERT_EQ(post(port, scoreForm(id, kKeyA, 777, 4)).status, 200) << id;
  for (const std::string& id : ids) {
    std::string html = pageFor(port, id);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    // The total is the check against lost or merged rows: with seven identifiers each page must
    // say "of 7.", and the full stop keeps a longer number from matching.
    EXPECT_NE(html.find("of " + std::to_string(ids.size()) + "."), std::string::npos) << "every row kept: " << id;
    EXPECT_NE(html.find("Best 777 credits"), std::string::npos) << id;
  }
  // The viewer's own identifier is shown on the page, so it must come out escaped: "<" becomes
  // "&lt;", and in the next check the apostrophe becomes "&#39;".
  EXPECT_NE(pageFor(port, ids[0]).find("Device &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(pageFor(port, ids[2]).find("Device &#39;; DROP TABLE players; --"), std::string::npos);
  Response r = page(port, "1", encode(ids[0]));
  EXPECT_NE(r.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
}

// Device p1 gets 1000 credits and p105 gets 105,000, so a device's rank is 106 minus its number:
// p105 is first and p1 is last at 105, outside the hundred rows shown.
TEST_P(ServerTest, PageShowsTheTopHundredAndTheOwnRowBelowThem) {
  int port = start().port();
  // The posts share one connection, and each answer is read before the next post goes out, so they
  // are stored in the order of the loop.
  Client c(port);
  for (int i = 1; i <= 105; ++i) {
    c.send(
        "POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(scoreForm("p" + std::to_string(i), kKeyA, i * 1000, i).size()) + "\r\n\r\n" +
        scoreForm("p" + std::to_string(i), kKeyA, i * 1000, i));
    ASSERT_EQ(c.read().status, 200) << i;
  }
  std::string html = pageFor(port, "p1");
  // The leading space lets the search match both kinds of row, the plain one and the one that has
  // a class before its id. That gives the top hundred plus the viewer's own row, 101.
  EXPECT_EQ(count(html, " id=\"r"), 101u);
  EXPECT_NE(html.find("<tr id=\"r1\"><td class=\"r\">1</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"n\">105,000</td><td class=\"n\">105</td>"), std::string::npos);
  // Below the top hundred the own row is a separate one that carries a class, unlike a row inside
  // the top, which is marked by a style rule.
  EXPECT_NE(html.find("<tr class=\"me\" id=\"r105\"><td class=\"r\">105</td>"), std::string::npos) << html;
  EXPECT_EQ(count(html, "class=\"me\""), 1u);

  // A device that never posted gets a page too. Its balance comes from the URL, is grouped even
  // when negative, and adds no row, so the plain rows stay at 100.
  std::string stranger = pageFor(port, "someone-new", "-12345");
  EXPECT_NE(stranger.find("not on the board yet. Your -12,345 credits"), std::string::npos);
  EXPECT_EQ(count(stranger, "<tr id=\"r"), 100u);

  // The balance and the device in the page's URL are checked as strictly as posted fields. The
  // last of the three, "p%001", decodes to a NUL between "p" and "1".
  EXPECT_EQ(page(port, "12abc", "p1").status, 400);
  EXPECT_EQ(page(port, "5000", "p%zz1").status, 400);
  EXPECT_EQ(page(port, "5000", "p%001").status, 400);
  // Without a device segment the path matches no route, so it is 404 and not a 400 for a bad
  // parameter.
  EXPECT_EQ(request(port, "GET", "/get/velmo/webviewleaderboard/alltime/5000").status, 404);
  EXPECT_EQ(request(port, "GET", "/nothing").status, 404);
}

TEST_P(ServerTest, RateLimitPerClientAddress) {
  // A slow refill, so that a slow machine cannot earn a token mid-test.
  ServerProcess& limited = start({"--rate", "0.05", "--burst", "5"});
  int port = limited.port();
  Client c(port);
  std::vector<int> statuses;
  for (int i = 0; i < 8; ++i) {
    c.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    Response r = c.read();
    statuses.push_back(r.status);
    if (r.status == 429) {
      EXPECT_EQ(r.header("Retry-After"), "1");
    }
  }
  // Five tokens serve the first five requests, and the remaining three find none. Refusals keep
  // the connection open, since all eight answers are read from one Client.
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200, 429, 429, 429}));
  // A post refused for the rate leaves no trace.
  EXPECT_EQ(post(port, scoreForm("eager", kKeyA, 10, 1)).status, 429);
  // The first server must be gone before the next start(), which opens the same database without a
  // rate limit so that the page can be read.
  EXPECT_EQ(limited.stop(), 0);
  EXPECT_NE(pageFor(start().port(), "eager").find("not on the board yet"), std::string::npos);
}

TEST_P(ServerTest, SlowAndIdleClientsAreCutOffWithoutHoldingUpOthers) {
  // The two timeouts differ in what they cover: 400 ms to finish a request that has begun, and 600
  // ms for a connection with no request under way.
  int port = start({"--rate", "0", "--request-timeout", "400", "--idle-timeout", "600"}).port();
  Client slow(port);
  // Announces 100 bytes and sends 11 of them, so the server holds a complete head and waits for a
  // body that does not come.
  slow.send("POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nstatus=post");
  // Connects and never sends a byte. No request was begun, so the test only asks that the
  // connection is closed.
  Client silent(port);
  Client idle(port);
  // Finishes one request properly and then stays quiet, which is the keep-alive case of the idle
  // timeout.
  idle.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(idle.read().status, 200);
  // Meanwhile others are served at once.
  EXPECT_EQ(request(port, "GET", "/health").status, 200);
  // A started request is told why it ends, with 408, before its connection is closed. The limits
  // on these waits are well above the server's timeouts, so a slow machine does not fail the test.
  Response late = slow.read(3000);
  EXPECT_EQ(late.status, 408);
  EXPECT_TRUE(slow.waitClosed(2000));
  EXPECT_TRUE(silent.waitClosed(2000));
  EXPECT_TRUE(idle.waitClosed(3000));
}

// Sends four requests in one write and reads four answers. The server has to cut them apart by
// Content-Length, and it may not answer the page before the post in front of it is stored.
TEST_P(ServerTest, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
  int port = start().port();
  Client c(port);
  std::string body = scoreForm("piper", kKeyA, 42, 1);
  std::string postReq =
      "POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      body;
  // The order is post, page, the same post again, then health as HTTP/1.0. The last one is also
  // what ends the connection, so it has to come last.
  c.send(postReq + "GET /get/velmo/webviewleaderboard/alltime/42/piper HTTP/1.1\r\nHost: x\r\n\r\n" + postReq +
         "GET /health HTTP/1.0\r\n\r\n");
  EXPECT_EQ(c.read().status, 200);
  Response p = c.read();
  EXPECT_EQ(p.status, 200);
  EXPECT_NE(p.body.find("rank <b>#1</b> of 1"), std::string::npos) << "the page sees the post answered before it";
  EXPECT_EQ(c.read().status, 200);
  EXPECT_EQ(c.read().status, 200);
  EXPECT_TRUE(c.waitClosed(2000)) << "HTTP/1.0 without keep-alive closes";

  // Broken heads end the connection with a reason.
  EXPECT_EQ(request(port, "POST", "/post/velmo/score/", "", "Transfer-Encoding: chunked\r\n").status, 411);
  // Two different lengths leave open where the body ends, and with it where the next request
  // starts, so the request is refused instead of one of them being picked.
  EXPECT_EQ(request(port, "GET", "/health", "", "Content-Length: 1\r\nContent-Length: 2\r\n").status, 400);
  Client big(port);
  // More than 9000 bytes of header give 431, which is about the head. The limit on the body has
  // its own answer, 413.
  big.send("GET /health HTTP/1.1\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n");
  EXPECT_EQ(big.read().status, 431);
  Client expect(port);
  expect.send("POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n");
  // The pause makes the server see the head alone first. It must neither refuse the expectation
  // nor take the request as finished without its body.
  sleepMs(50);
  expect.send(body);
  EXPECT_EQ(expect.read().status, 200);
}

// Sends forty posts and signals the server before reading any answer, so the shutdown meets posts
// in different stages. Each must still be answered, and a second server must find them all.
TEST_P(ServerTest, DataOutlivesARestartAndShutdownStoresEveryPostItReceived) {
  // Two event loops, so that the shutdown reaches connections on both.
  ServerProcess& first = start({"--rate", "0", "--threads", "2"});
  int port = first.port();
  constexpr int kClients = 40;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<Client>(port));
    clients.back()->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    // The health round makes sure that every connection has been accepted before the signal. One
    // still waiting in the listen queue could be dropped by a correct shutdown.
    ASSERT_EQ(clients.back()->read().status, 200);
  }
  for (int i = 0; i < kClients; ++i) {
    // Device i posts 1000 + i at level 1 + i, so dev39 leads with 1,039 at level 40 and dev0 is
    // last at rank 40. The checks after the restart rely on this.
    std::string body = scoreForm("dev" + std::to_string(i), kKeyA, 1000 + i, 1 + i);
    clients[i]->send("POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body);
  }
  // Sent with the posts just written and no answer read. From here on the server may take no new
  // work but owes an answer to what it has received.
  first.signalTerm();
  for (int i = 0; i < kClients; ++i) {
    Response r = clients[i]->read();
    EXPECT_EQ(r.status, 200) << i;
    EXPECT_TRUE(clients[i]->waitClosed(5000)) << "answered, then let go";
  }
  // An orderly exit status, which also means that the process is gone before the next server opens
  // the database.
  EXPECT_EQ(first.wait(), 0) << first.errorOutput();

  int again = start().port();
  std::string html = pageFor(again, "dev0");
  EXPECT_NE(html.find("rank <b>#40</b> of 40."), std::string::npos) << html;
  EXPECT_NE(html.find("<td class=\"n\">1,039</td><td class=\"n\">40</td>"), std::string::npos);
  // The binding survives too: only its hash was stored, and it still matches.
  EXPECT_EQ(post(again, scoreForm("dev0", kKeyB, 5, 1)).status, 403);
  EXPECT_EQ(post(again, scoreForm("dev0", kKeyA, 5, 1)).status, 200);
}

// Differs from the shutdown test in the end: every answer is read first, and then the process is
// killed, so nothing written after the answer can help.
TEST_P(ServerTest, AnAnsweredPostSurvivesAKilledServer) {
  // Posts from many connections at once commit together in shared
  // transactions; each answer must mean the post is on disk, with no tidy
  // shutdown to write anything out later.
  ServerProcess& first = start({"--rate", "0", "--threads", "2"});
  int port = first.port();
  constexpr int kClients = 40;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(port));
  // All forty posts of a round are sent before the first answer is read, which keeps many of them
  // waiting together. The second round updates rows that the first one created.
  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < kClients; ++i) {
      std::string body = scoreForm("dev" + std::to_string(i), kKeyA, round * 1000 + i, round);
      clients[i]->send("POST /post/velmo/score/ HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body);
    }
    for (int i = 0; i < kClients; ++i) ASSERT_EQ(clients[i]->read().status, 200) << round << " " << i;
  }
  // SIGKILL cannot be caught, so the server gets no chance to flush or checkpoint.
  first.signalKill();
  // wait() gives the negated signal number for a process ended by a signal. This confirms that the
  // kill ended it and not an exit of its own.
  EXPECT_EQ(first.wait(), -SIGKILL);

  int again = start().port();
  std::string html = pageFor(again, "dev0");
  EXPECT_NE(html.find("rank <b>#40</b> of 40."), std::string::npos) << html;
  // In round 2 dev39 posted 2000 + 39 at level 2. Finding 1,039 here would mean that an answered
  // second round was lost.
  EXPECT_NE(html.find("<td class=\"n\">2,039</td><td class=\"n\">2</td>"), std::string::npos) << html;
  EXPECT_EQ(post(again, scoreForm("dev0", kKeyB, 5, 1)).status, 403);
}

// Compares whole pages before and after the repeats, so a change in rank, balance, level or total
// would be noticed without naming each of them.
TEST_P(ServerTest, ARepeatedPostChangesNothingThePageShows) {
  // A client that got a 503 after the database had in fact committed its
  // post sends it again, and the post is stored twice. The board ranks by
  // the best balance ever and keeps when that best was first reached, so
  // the repeat moves no one, not even past a player on the same balance.
  int port = start().port();
  const std::string first = scoreForm("early", kKeyA, 5000, 3);
  ASSERT_EQ(post(port, first).status, 200);
  ASSERT_EQ(post(port, scoreForm("late", kKeyB, 5000, 4)).status, 200);
  ASSERT_EQ(post(port, scoreForm("low", kKeyB, 10, 1)).status, 200);
  // Both pages are joined into one string because the repeat could harm either player: "early"
  // could lose its place, or "late" could move up past it.
  std::string before = pageFor(port, "early") + pageFor(port, "late");
  // Guards the comparison below, since two equal pages would prove little if the board did not
  // hold the three players to begin with.
  ASSERT_NE(before.find("rank <b>#1</b> of 3"), std::string::npos) << before;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(post(port, first).status, 200);
  EXPECT_EQ(pageFor(port, "early") + pageFor(port, "late"), before);
}

// The parameter doubles as the test name's suffix. Such names may hold only letters, digits and
// underscores, which both engine names satisfy.
INSTANTIATE_TEST_SUITE_P(Http, ServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- SQLite only: the file and its failures ----

class SqliteFile : public ::testing::Test {
 protected:
  // Runs the server expecting it to refuse to start; returns what it said.
  std::string refusal(const std::vector<std::string>& args) {
    // Uses expectations, not assertions, so that the message is returned and checked even when the
    // exit status is wrong. It is for servers that end by themselves, as the status is read right
    // after start() fails.
    ServerProcess server;
    EXPECT_FALSE(server.start(args));
    EXPECT_EQ(server.exitStatus(), 2) << "a refusal, not a crash";
    return server.errorOutput();
  }
  TempDir dir_;
};

// Walks through the ways a database can be unusable when the server starts. Each has its own
// phrase in the error, so the test also tells the causes apart.
TEST_F(SqliteFile, MissingDamagedOrBusyDatabaseIsAClearErrorAtStart) {
  std::string path = dir_.path() + "/scores.db";
  // Without --create an absent file is an error, so a mistyped path does not silently begin an
  // empty board.
  EXPECT_NE(refusal({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path}).find("does not exist"), std::string::npos);
  EXPECT_NE(refusal({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir_.path() + "/no/such/dir/x.db", "--create"})
                .find("cannot open"),
            std::string::npos);

  // The stream is a temporary that is destroyed at the end of this statement, so the text is on
  // file before the server opens it.
  std::ofstream(dir_.path() + "/garbage.db") << "this is not a database, just some text that is long enough";
  EXPECT_NE(refusal({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir_.path() + "/garbage.db"})
                .find("not an SQLite database"),
            std::string::npos);

  // A real database whose pages were overwritten after its header.
  {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0"}));
    // Three hundred rows make the file larger than the part overwritten below, so the junk lands
    // on pages that are in use.
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(post(server.port(), scoreForm("player-" + std::to_string(i), kKeyA, i, 1)).status, 200);
    }
    // The server has to end in order before the damage, because its data must be in the main file
    // and not still in the log beside it.
    ASSERT_EQ(server.stop(), 0);
  }
  {
    // Opened for reading and writing together, which keeps the existing contents. Opening for
    // output alone would truncate the file and test something else.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Writing starts at byte 4196 and covers 8192 bytes, up to 12388. With SQLite's default pages
    // of 4096 bytes that leaves the first page whole, so the file still passes for a database and
    // the damage has to be found by looking further.
    f.seekp(4096 + 100);
    std::string junk(8192, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  std::string said = refusal({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path});
  EXPECT_NE(said.find("cannot be used"), std::string::npos) << said;

  // One file, one process: a second server on it stops at start.
  std::string other = dir_.path() + "/other.db";
  ServerProcess owner;
  // `owner` stays in scope, and so keeps the file, while the second server is being refused.
  ASSERT_TRUE(owner.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + other, "--create"}));
  EXPECT_NE(refusal({"--listen", "127.0.0.1:0", "--db", "sqlite:" + other}).find("in use"), std::string::npos);
}

// Calls the storage layer directly, without a server, because a batch of exactly 3000 posts cannot
// be arranged from outside.
TEST_F(SqliteFile, ACommitOfThousandsOfPostsIsStoredWhole) {
  // A busy writer commits many posts at once: over a megabyte of log in one
  // transaction, which must reach the file whole and read back after a reopen.
  std::string path = dir_.path() + "/big.db";
  StorageOptions options;
  options.createSqliteFile = true;
  constexpr int kPosts = 3000;
  {
    // The inner block ends this storage before the file is opened again, so the rows read later
    // come from the file and not from memory.
    auto storage = openSqlite(path, options);
    std::vector<ScorePost> posts(kPosts);
    for (int i = 0; i < kPosts; ++i) {
      // The number in front makes each identifier unique, and the hundred characters after it give
      // about 300 kB of identifiers alone.
      posts[i].deviceId = std::to_string(i) + std::string(100, 'd');  // long rows: many pages
      posts[i].keyHash = hashDeviceKey(kKeyA);
      posts[i].score = 1000 + i;
      posts[i].level = 1;
      posts[i].atMicros = i;
    }
    auto rows = storage->applyBatch(posts);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kPosts));
    // A row without a value would be a post that the batch did not accept. All of these are for
    // new devices, so each must have one.
    for (const auto& row : rows) EXPECT_TRUE(row.has_value());
  }
  auto storage = openSqlite(path, options);
  long long sum = 0;
  int seen = 0;
  storage->forEachPlayer([&](PlayerRow&& row) {
    ++seen;
    sum += row.best;
  });
  EXPECT_EQ(seen, kPosts);
  // The balances are 1000 to 3999, so the sum is 3,000,000 + 3000 * 2999 / 2 = 7,498,500. A lost,
  // doubled or altered row would change the count or this sum.
  EXPECT_EQ(sum, kPosts * 1000LL + kPosts * (kPosts - 1) / 2);
}

// Watches the file from outside while posts are running, then kills the server and reads the file
// again. The first part is about what a reader may see, and the second about what must remain.
TEST_F(SqliteFile, FastSyncKeepsEveryAnsweredPostThroughAKillAndShowsOutsidersNoHalfCommit) {
  std::string path = dir_.path() + "/fast.db";
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0", "--threads",
                            "2", "--fast-sync"}))
      << server.errorOutput();
  // Another process looks at the file all through: it may be kept out, but
  // must never read a commit whose pages are not in the file.
  std::atomic<bool> posting{true};
  // Written by the outsider thread and read here only after the join, so it needs no lock.
  std::vector<std::string> seen;
  std::thread outsider([&] {
    while (posting) {
      for (const char* sql : {"SELECT count(*) FROM players", "PRAGMA quick_check"}) {
        std::string value;
        int rc = outsideQuery(path, sql, value);
        // Being locked out is allowed and simply tried again. Any other failure means that the
        // reader saw a file that did not hold together.
        if (rc == SQLITE_BUSY) continue;
        if (rc != SQLITE_OK || (sql[0] == 'P' && value != "ok")) {
          seen.push_back(std::string(sql) + ": " + std::to_string(rc) + " " + value);
        }
      }
    }
  });
  constexpr int kClients = 20, kRounds = 10;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(server.port()));
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kClients; ++i) {
      // The device name holds client and round, so 20 clients and 10 rounds give 200 separate
      // rows, with the balance 1000 * round + client.
      clients[i]->send(postBytes(
          scoreForm("dev-" + std::to_string(i) + "-" + std::to_string(round), kKeyA, 1000 * round + i, 1 + round)));
    }
    for (int i = 0; i < kClients; ++i) ASSERT_EQ(clients[i]->read().status, 200) << round << " " << i;
  }
  posting = false;
  // Joined before `seen` is read and before the kill, so the outsider's findings are about the
  // running server only.
  outsider.join();
  // The message is built only when the check fails, so front() is not called on an empty vector.
  EXPECT_TRUE(seen.empty()) << seen.front();
  server.signalKill();
  EXPECT_EQ(server.wait(), -SIGKILL);

  std::string value;
  // The server was killed, so nothing was tidied up. A plain read-only open must still find all
  // 200 rows.
  ASSERT_EQ(outsideQuery(path, "SELECT count(*) FROM players", value), SQLITE_OK);
  EXPECT_EQ(value, std::to_string(kClients * kRounds)) << "every answered post is in the file";
  ASSERT_EQ(outsideQuery(path, "PRAGMA integrity_check", value), SQLITE_OK);
  EXPECT_EQ(value, "ok");
  ASSERT_EQ(outsideQuery(path, "SELECT best FROM players WHERE device_id = 'dev-19-9'", value), SQLITE_OK);
  // Client 19 in round 9 posted 1000 * 9 + 19 = 9019, the last post of the last round and so the
  // one most likely to be lost.
  EXPECT_EQ(value, "9019");
}

// For each case a first server makes a good database, the file or its surroundings are then made
// unwritable, and a second server must refuse to start. Cases that this system cannot set up are
// passed over, most of them with a printed note.
TEST_F(SqliteFile, ADatabaseItCannotWriteStopsItAtStartAndSaysWhy) {
  // Run as an unprivileged user where we can (as root every file is writable).
  bool root = ::geteuid() == 0;
  // Put in front of the server's command line, this runs it under another user with no extra
  // groups, so that the file modes have an effect.
  const std::vector<std::string> nobody{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  struct Case {
    const char* what;
    mode_t file;
    mode_t folder;
    const char* attribute;  // for chattr, or ""
    bool readOnlyMount;
    const char* says;
  } cases[] = {
      {"file 0444 in a folder anyone may write", 0444, 0777, "", false, "permission denied"},
      {"file of another user, 0644", 0644, 0755, "", false, "permission denied"},
      {"immutable file", 0644, 0755, "i", false, "permission denied"},
      {"append-only file", 0644, 0755, "a", false, "permission denied"},
      {"read-only mount", 0644, 0755, "", true, "read-only"},
  };
  for (const Case& c : cases) {
    // Needed only where the file mode is the obstacle. Root ignores modes, but an immutable or
    // append-only file and a read-only mount stop root too.
    bool asNobody = root && !*c.attribute && !c.readOnlyMount;
    // This also passes over the read-only mount, whose mode is 0644 with no attribute, when the
    // test is not run as root.
    if (!root && c.file == 0644 && !*c.attribute) continue;  // our own file is ours to write
    std::unique_ptr<SmallDisk> disk;
    TempDir dir;
    std::string folder = dir.path();
    if (c.readOnlyMount) {
      disk = std::make_unique<SmallDisk>(1 << 20);
      if (!disk->mounted()) {
        std::printf("skipped (%s): %s\n", c.what, disk->why().c_str());
        continue;
      }
      folder = disk->path();
    }
    std::string path = folder + "/scores.db";
    {
      // The database has to be made while the folder is still writable, and closed in order so
      // that the second server starts from a finished file.
      ServerProcess owner;
      ASSERT_TRUE(owner.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0"}));
      ASSERT_EQ(post(owner.port(), scoreForm("dev", kKeyA, 5, 1)).status, 200);
      ASSERT_EQ(owner.stop(), 0);
    }
    ::chmod(path.c_str(), c.file);
    ::chmod(folder.c_str(), c.folder);
    // Built for every case, but run only when the case names an attribute.
    std::string chattr = std::string("chattr +") + c.attribute + " '" + path + "' 2>/dev/null";
    if (*c.attribute && std::system(chattr.c_str()) != 0) {
      std::printf("skipped (%s): chattr is not allowed here\n", c.what);
      continue;
    }
    if (c.readOnlyMount && !disk->remountReadOnly()) {
      std::printf("skipped (%s): cannot remount read-only here\n", c.what);
      continue;
    }
    ServerProcess server;
    // Started without --create, as the file exists. What is being tested is whether the server
    // finds out by itself, before it listens, that it cannot write.
    bool started = server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path},
                                asNobody ? nobody : std::vector<std::string>{});
    // Cleared before any check, since a file with such an attribute cannot be deleted and would
    // keep the temporary directory from being removed.
    if (*c.attribute) std::system((std::string("chattr -") + c.attribute + " '" + path + "'").c_str());
    std::string said = server.errorOutput();
    EXPECT_FALSE(started) << c.what << ": it took requests on a database it cannot write";
    EXPECT_EQ(server.exitStatus(), 2) << c.what << ": " << said;
    // The message has to carry the general statement, the cause and the path. SQLite's broad "disk
    // I/O error" is ruled out below because it would not tell an operator what to change.
    EXPECT_NE(said.find("cannot be used"), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(path), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(said.find("disk I/O error"), std::string::npos) << c.what << ": " << said;
  }
}

// An open file can still be written after its name is gone or points elsewhere, so posts could go
// on being answered and then vanish at the next start. The server has to notice and refuse.
TEST_F(SqliteFile, ADeletedOrReplacedDatabaseRefusesPostsAndFailsHealth) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"deleted with its log",
       [](const std::string& p) {
         // The empty ending stands for the database itself, and the others are the log and
         // shared-memory files that SQLite keeps beside it.
         for (const char* end : {"", "-wal", "-shm"}) ::unlink((p + end).c_str());
       }},
      {"replaced by a copy",
       [](const std::string& p) {
         // Copying first and renaming afterwards leaves a complete file at the path, with the same
         // contents but a different identity, so checking that the path exists would not be
         // enough.
         std::filesystem::copy_file(p, p + ".copy");
         std::filesystem::rename(p + ".copy", p);
       }},
      {"its log deleted", [](const std::string& p) { ::unlink((p + "-wal").c_str()); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir.path() + "/scores.db";
    ServerProcess server;
    ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0"}));
    int port = server.port();
    ASSERT_EQ(post(port, scoreForm("before", kKeyA, 5, 1)).status, 200);
    ASSERT_EQ(request(port, "GET", "/health").status, 200);
    // Comes after one stored post and a good health answer, so the failures below can only be due
    // to this change.
    c.change(path);
    EXPECT_EQ(post(port, scoreForm("after", kKeyA, 6, 1)).status, 503) << c.what;
    Response health = request(port, "GET", "/health");
    EXPECT_EQ(health.status, 503) << c.what;
    EXPECT_NE(health.body.find("deleted"), std::string::npos) << c.what << ": " << health.body;
    // A second post after the health check shows that the refusal lasts and that the first 503 did
    // not lead to a retry that took the file after all.
    EXPECT_EQ(post(port, scoreForm("later", kKeyA, 7, 1)).status, 503) << c.what;
  }
}

TEST_F(SqliteFile, FilesThatStopTakingWritesFailPostsAndHealthWithoutACrashOrALogFlood) {
  std::string path = dir_.path() + "/scores.db";
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0"}));
  int port = server.port();
  ASSERT_EQ(post(port, scoreForm("dev", kKeyA, 1, 1)).status, 200);
  // A trial run: the attribute is set and at once cleared, to learn whether this system allows it
  // before the test depends on it.
  if (!setImmutable(path + "-wal", true)) GTEST_SKIP() << "chattr is not allowed here";
  setImmutable(path + "-wal", false);
  // Not the -shm: it is mapped into the server's memory, where a refused
  // write kills the process with SIGBUS (the price of letting other
  // processes read and back up the live file; see storage_sqlite.cpp).
  int score = 1;
  for (const char* end : {"-wal"}) {
    const std::string file = path + end;
    if (!std::filesystem::exists(file)) continue;
    ASSERT_TRUE(setImmutable(file, true));
    // A few seconds of posts against a file that refuses every write.
    Client c(port);
    for (int i = 0; i < 60; ++i) {
      // The balance rises each time, so every post would have something to write and none can be
      // answered as unchanged.
      c.send(postBytes(scoreForm("dev", kKeyA, ++score, 1)));
      Response r = c.read();
      EXPECT_EQ(r.status, 503) << file << " " << i;
      // Ends the loop early so that a server that died gives one failure and not sixty.
      if (r.status == 0) break;  // the server is gone
      sleepMs(25);
    }
    Response health = request(port, "GET", "/health");
    EXPECT_EQ(health.status, 503) << health.body;
    EXPECT_NE(health.body.find("unhealthy"), std::string::npos) << health.body;
    setImmutable(file, false);
    // Recovery needs no restart: the same process must accept the first post after the file can be
    // written again.
    EXPECT_EQ(post(port, scoreForm("dev", kKeyA, ++score, 1)).status, 200) << "works again once " << file << " does";
    EXPECT_EQ(request(port, "GET", "/health").status, 200);
  }
  // Stopped before the log is read, so that the lines written on the way out are counted too.
  EXPECT_EQ(server.stop(), 0) << server.errorOutput();
  std::string log = server.errorOutput();
  // Each failing spell says so once and then counts, a line every few seconds.
  EXPECT_LE(linesWith(log, "velmora-scores:"), 12u) << log;
  EXPECT_GE(linesWith(log, "works again"), 1u) << log;
}

// A full disk, on a real small file system: posts fail while it lasts and
// work again once space is freed, and whatever stops the server then (a
// drain or a kill, while full or after), the file opens, is whole, and holds
// every post that was answered 200.
struct FullDiskCase {
  // Adds --fast-sync to the command line. The promise about answered posts is the same with and
  // without it.
  bool fastSync;
  bool kill;           // SIGKILL instead of SIGTERM
  bool stopWhileFull;  // stop before the space is freed
};

class SqliteFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// Client threads post without pause and note what they were answered, a filler thread takes the
// space away, and the server is stopped in the way the case asks for. The notes are then compared
// with the rows in the file.
TEST_P(SqliteFullDisk, NothingAnsweredIsLostAndTheFileStaysWhole) {
  const FullDiskCase c = GetParam();
  // Room for the log between checkpoints, and not much more.
  SmallDisk disk(16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  std::string path = disk.path() + "/scores.db";
  std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0"};
  if (c.fastSync) args.push_back("--fast-sync");
  ServerProcess server;
  ASSERT_TRUE(server.start(args)) << server.errorOutput();
  int port = server.port();

  // Each client posts for a new device each time, so the table grows and
  // every commit needs new pages: what a client was answered says what the
  // board must hold.
  constexpr int kClients = 6;
  struct Tally {
    std::vector<std::string> stored;  // devices whose post was answered 200
    long long answered = 0;
    long long refused = 0;  // answered 503
  };
  // Sized before the threads start, because each thread keeps a reference to its own element and a
  // vector that grew would move them.
  std::vector<Tally> tallies(kClients);
  std::atomic<bool> posting{true};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // The index is captured by value, as the loop goes on changing it while the thread runs.
    clients.emplace_back([&, i] {
      Client conn(port);
      Tally& t = tallies[i];
      for (int n = 0; posting; ++n) {
        std::string device = "dev-" + std::to_string(i) + "-" + std::to_string(n);
        conn.send(postBytes(scoreForm(device, kKeyA, n, 1)));
        int status = conn.read().status;
        if (status == 200) {
          ++t.answered;
          t.stored.push_back(device);
        } else if (status == 503) {
          ++t.refused;
        } else {
          // Any other status ends this client. This is how the threads finish when the server is
          // stopped under them.
          return;  // the connection is gone
        }
      }
    });
  }
  auto answeredNow = [&] {
    long long n = 0;
    for (const Tally& t : tallies) n += t.answered;
    return n;
  };
  auto refusedNow = [&] {
    long long n = 0;
    for (const Tally& t : tallies) n += t.refused;
    return n;
  };
  // Three hundred milliseconds of ordinary work, so that there are answered posts in the file
  // before the disk fills.
  sleepMs(300);
  long long before = answeredNow();
  // Something else takes the disk and keeps it, taking whatever the server
  // gives back too, for a while after the first refusal.
  std::atomic<bool> filling{true};
  // Fills again every 5 ms, because space that the server releases, for instance in its log, would
  // otherwise let it carry on and hide the failure.
  std::thread filler([&] {
    while (filling) {
      disk.fill();
      sleepMs(5);
    }
  });
  // Waits up to five seconds for the first refusal. How long it takes depends on the speed of the
  // disk and of the clients.
  for (int i = 0; i < 200 && refusedNow() == 0; ++i) sleepMs(25);
  // A commit may still fit now and then, where the log starts over in space
  // it already has; health says so when one did, but not all through.
  int unhealthy = 0;
  // Ten checks spread over about half a second, counted and not demanded one by one, since a
  // single commit may still succeed in between.
  for (int i = 0; i < 10; ++i, sleepMs(50)) unhealthy += request(port, "GET", "/health").status == 503;
  // Can be called twice: the thread is joined only if it has not been yet. One path calls it
  // before the stop, and every path calls it after.
  auto stopFilling = [&] {
    filling = false;
    if (filler.joinable()) filler.join();
  };
  if (!c.stopWhileFull) {
    // The filler has to end before the space is freed, or it would take it again at once.
    stopFilling();
    disk.free();
    long long atFree = answeredNow();
    // Asks for fifty further answers within about five seconds, not just one, which might be a
    // commit that happened to fit.
    for (int i = 0; i < 100 && answeredNow() < atFree + 50; ++i) sleepMs(50);
    EXPECT_GE(answeredNow(), atFree + 50) << "posts work again once there is space";
    EXPECT_EQ(request(port, "GET", "/health").status, 200);
  }
  if (c.kill) {
    server.signalKill();
  } else {
    server.signalTerm();
  }
  // The clients are still posting while the server goes down, so some posts are cut off in flight.
  // Only after it has ended are they told to stop.
  int status = server.wait();
  posting = false;
  for (std::thread& t : clients) t.join();
  stopFilling();
  // Done before the file is opened again, because recovering the log may itself need room on the
  // disk.
  disk.free();

  EXPECT_GT(before, 0);
  EXPECT_GT(refusedNow(), 0) << "the disk never filled up";
  EXPECT_GT(unhealthy, 0) << "health said ok all through the full disk";
  // A killed server has no orderly status to check. A drained one must exit with 0 even if it was
  // stopped with the disk full.
  if (!c.kill) {
    EXPECT_EQ(status, 0) << server.errorOutput();
  }
  std::string value;
  // Opened read-write because a killed server leaves its log behind, and the first one to open the
  // file may have to recover it.
  ASSERT_EQ(outsideQuery(path, "PRAGMA integrity_check", value, SQLITE_OPEN_READWRITE), SQLITE_OK)
      << server.errorOutput();
  EXPECT_EQ(value, "ok");
  std::set<std::string> onBoard;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT device_id FROM players", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) onBoard.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // Only one direction is checked. A device in the file without a noted answer is fine, since its
  // commit may have succeeded just before the connection broke.
  std::size_t lost = 0;
  std::string example;
  for (const Tally& t : tallies) {
    for (const std::string& device : t.stored) {
      if (onBoard.count(device) == 0) {
        ++lost;
        example = device;
      }
    }
  }
  EXPECT_EQ(lost, 0u) << "answered 200 but not in the file, e.g. " << example << " (of " << answeredNow()
                      << " answered)";
  // And the server takes the file again.
  ServerProcess again;
  EXPECT_TRUE(again.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path})) << again.errorOutput();
}

// All eight combinations of the three flags, as each pair of ways to sync and to stop could fail
// on its own.
INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteFullDisk,
                         ::testing::Values(FullDiskCase{false, false, false}, FullDiskCase{false, false, true},
                                           FullDiskCase{false, true, false}, FullDiskCase{false, true, true},
                                           FullDiskCase{true, false, false}, FullDiskCase{true, false, true},
                                           FullDiskCase{true, true, false}, FullDiskCase{true, true, true}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& info) {
                           const FullDiskCase& c = info.param;
                           // Builds names from the flags: {true, false, true} becomes
                           // FastSyncDrainedWhileFull.
                           return std::string(c.fastSync ? "FastSync" : "FullSync") + (c.kill ? "Killed" : "Drained") +
                                  (c.stopWhileFull ? "WhileFull" : "AfterFreed");
                         });

// Runs the server's binary with `args` to its end; its exit status, and its
// output in `said`.
int runBinary(const std::vector<std::string>& args, std::string& said) {
  // Each argument is put between single quotes for the shell, so none may contain one. The error
  // output is merged so that `said` holds whatever the program prints.
  std::string cmd = "'" + std::string(VELMORA_SCORES_BIN) + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>&1";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, out)) said += buf;
  // Reached only after the output was read to its end, so the program cannot be blocked on a full
  // pipe while it is being waited for.
  int status = ::pclose(out);
  // An exit that was not a normal one gives -1, which matches none of the statuses the tests
  // expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps four clients posting while other processes read and copy the database. The backup must
// hold at least what had been answered when it began, and may hold more.
TEST_F(SqliteFile, ABackupAndReadsOfTheLiveFileUnderLoad) {
  std::string path = dir_.path() + "/live.db";
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0"}))
      << server.errorOutput();
  int port = server.port();
  constexpr int kClients = 4;
  // Guards `answered`, which all the client threads append to and this thread reads while they
  // run.
  std::mutex mutex;
  std::vector<std::string> answered;  // in the order the answers came
  std::atomic<bool> posting{true};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      Client conn(port);
      for (int n = 0; posting; ++n) {
        std::string device = "dev-" + std::to_string(i) + "-" + std::to_string(n);
        conn.send(postBytes(scoreForm(device, kKeyA, n, 1)));
        if (conn.read().status != 200) return;
        std::lock_guard lock(mutex);
        // Appended only after a 200, so whatever is in the list was committed before it got there.
        // That makes the list usable as a lower bound for the backup.
        answered.push_back(device);
      }
    });
  }
  sleepMs(300);
  // Reads of the live file see it at once, whole, as of one commit.
  std::string value;
  // Unlike the fast-sync test, a busy result is not accepted here: in this mode other processes
  // must be able to read while the server works.
  EXPECT_EQ(outsideQuery(path, "PRAGMA quick_check", value), SQLITE_OK);
  EXPECT_EQ(value, "ok");
  EXPECT_EQ(outsideQuery(path, "SELECT count(*) > 0 FROM players", value), SQLITE_OK);
  EXPECT_EQ(value, "1");

  std::size_t before;
  {
    std::lock_guard lock(mutex);
    // The length at this moment marks the first posts in the list, those that were surely in the
    // database before the backup started.
    before = answered.size();
  }
  std::string dest = dir_.path() + "/copy.db", said;
  int rc = runBinary({"backup", "--db", "sqlite:" + path, dest}, said);
  // Leaves time for further answers after the backup, so that the check for continued posting does
  // not depend on a very quick copy.
  sleepMs(100);
  posting = false;
  for (std::thread& t : clients) t.join();
  // Checked after the joins, because a failed assertion returns at once, and destroying a thread
  // that has not been joined ends the whole process.
  ASSERT_EQ(rc, 0) << said;
  EXPECT_NE(said.find("backed up"), std::string::npos) << said;
  EXPECT_GT(answered.size(), before) << "posts went on while the backup ran";
  // The copy must be complete in one file, so that moving it elsewhere does not leave part of it
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dest + "-wal"));

  ASSERT_EQ(outsideQuery(dest, "PRAGMA integrity_check", value), SQLITE_OK);
  EXPECT_EQ(value, "ok");
  std::set<std::string> copied;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dest.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT device_id FROM players", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) copied.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  // Goes only as far as `before`. Later entries may have been answered while the backup ran, so
  // their absence would be no error.
  for (std::size_t i = 0; i < before; ++i) {
    ASSERT_EQ(copied.count(answered[i]), 1u) << answered[i] << " was answered before the backup began";
  }
  // A backup never overwrites, and says what it wants.
  said.clear();
  // The two failures have different statuses: 1 for a backup that could not be made, and 2 for a
  // command line that makes no sense.
  EXPECT_EQ(runBinary({"backup", "--db", "sqlite:" + path, dest}, said), 1);
  EXPECT_NE(said.find("exists already"), std::string::npos) << said;
  said.clear();
  EXPECT_EQ(runBinary({"backup", dest}, said), 2);
  EXPECT_NE(said.find("usage"), std::string::npos) << said;
  EXPECT_EQ(server.stop(), 0);
}

// ---- What an operator runs it with ----

std::string slurp(const std::string& path) {
  // A file that cannot be opened gives an empty string, so an absent log shows up as a failed
  // search and not as an exception.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lines of `text` that do not match `pattern` (the whole line).
std::vector<std::string> linesNotMatching(const std::string& text, const std::string& pattern) {
  std::vector<std::string> bad;
  std::regex re(pattern);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The pattern has to cover the whole line, so text before or after a well-formed part also
    // counts as bad. Returning the lines lets a failure show the offending one.
    if (!std::regex_match(line, re)) bad.push_back(line);
  }
  return bad;
}

// A UTC time with milliseconds, the level, the program's name, and a message that may not be empty
// or start with a space.
const std::string kLogLine = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (INFO|WARN|ERROR) velmora-scores: \S.*)";
// A UTC time, the client, the method, a path that begins with a slash, a three-digit status, a
// whole number, and a duration with exactly three decimals in ms.
const std::string kAccessLine = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \S+ [A-Z]+ /\S* \d{3} \d+ \d+\.\d{3}ms)";

// Goes through one log rotation and one orderly stop. The old files must hold what happened before
// the signal and the new ones what came after, without a line lost or broken.
TEST_F(SqliteFile, SighupReopensTheLogsAndSigtermDrainsAndCheckpoints) {
  std::string path = dir_.path() + "/scores.db";
  std::string logFile = dir_.path() + "/scores.log", accessFile = dir_.path() + "/access.log";
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path, "--create", "--rate", "0",
                            "--log-file", logFile, "--access-log", accessFile}))
      << server.errorOutput();
  int port = server.port();
  ASSERT_EQ(post(port, scoreForm("dev", kKeyA, 1, 1)).status, 200);
  ASSERT_EQ(request(port, "GET", "/nowhere").status, 404);
  // logrotate moves the files away, then signals.
  std::filesystem::rename(logFile, logFile + ".1");
  // A rename does not affect a file that is already open, so until the signal is handled the
  // server goes on writing to the moved files.
  std::filesystem::rename(accessFile, accessFile + ".1");
  ::kill(server.pid(), SIGHUP);
  // The signal is handled some time after it is sent. Requests made at once could still be logged
  // to the old files and upset the line counts below.
  sleepMs(200);
  ASSERT_EQ(post(port, scoreForm("dev", kKeyA, 2, 1)).status, 200) << "SIGHUP must not stop the server";
  EXPECT_EQ(request(port, "GET", "/health").status, 200);
  Client inFlight(port);  // a post under way when SIGTERM comes is still answered and stored
  inFlight.send(postBytes(scoreForm("last", kKeyA, 3, 1)));
  server.signalTerm();
  EXPECT_EQ(inFlight.read().status, 200);
  EXPECT_EQ(server.wait(), 0) << slurp(logFile);
  EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the log is checkpointed into the file at exit";
  std::string value;
  ASSERT_EQ(outsideQuery(path, "SELECT count(*) FROM players", value), SQLITE_OK);
  // The two devices are "dev", which posted twice, and "last", whose post was under way when the
  // server was told to stop.
  EXPECT_EQ(value, "2");

  std::string before = slurp(logFile + ".1"), after = slurp(logFile);
  EXPECT_NE(before.find("listening on"), std::string::npos) << before;
  // The message about stopping is among the last lines written, so finding it in the new file
  // shows that logging moved over and was flushed.
  EXPECT_NE(after.find("stopped"), std::string::npos) << after;
  for (const std::string& text : {before, after}) {
    auto bad = linesNotMatching(text, kLogLine);
    EXPECT_TRUE(bad.empty()) << "not a log line: " << bad.front();
  }
  std::string accessBefore = slurp(accessFile + ".1"), accessAfter = slurp(accessFile);
  // The first post and the 404 happened before the rotation. After it come the second post, the
  // health request and the post in flight, which gives the three lines expected below.
  EXPECT_EQ(count(accessBefore, "\n"), 2u) << accessBefore;
  EXPECT_NE(accessBefore.find(" 127.0.0.1 POST /post/velmo/score/ 200 "), std::string::npos) << accessBefore;
  EXPECT_NE(accessBefore.find(" GET /nowhere 404 "), std::string::npos) << accessBefore;
  EXPECT_EQ(count(accessAfter, "\n"), 3u) << accessAfter;
  for (const std::string& text : {accessBefore, accessAfter}) {
    auto bad = linesNotMatching(text, kAccessLine);
    EXPECT_TRUE(bad.empty()) << "not an access line: " << bad.front();
  }
}

// Makes a known mix of requests and compares the counters with it. The rate limit is on, so the
// number of requests has to be planned along with the tokens.
TEST_F(SqliteFile, MetricsCountRequestsPostsCommitsAndRefusals) {
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir_.path() + "/s.db", "--create", "--rate",
                            "1", "--burst", "5"}))
      << server.errorOutput();
  int port = server.port();
  // Three posts, one refused post and one health request use up the burst of five, so the requests
  // for /nowhere that follow start with hardly a token left.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(post(port, scoreForm("dev-" + std::to_string(i), kKeyA, i, 1)).status, 200);
  EXPECT_EQ(post(port, scoreForm("dev-0", kKeyB, 9, 1)).status, 403);
  EXPECT_EQ(request(port, "GET", "/health").status, 200);
  int limited = 0;
  // Counted and not assumed to be five, because on a slow machine a token may come back during the
  // loop. The metric is compared with this count.
  for (int i = 0; i < 5; ++i) limited += request(port, "GET", "/nowhere").status == 429;
  Client open(port);  // one more connection open while the metrics are read
  // At one token per second, 1.1 seconds earn the one that the metrics request needs.
  sleepMs(1100);      // a token for the metrics themselves
  Response r = request(port, "GET", "/metrics");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u) << r.header("Content-Type");
  const std::string& m = r.body;
  // The refused post counts as a post too, so the duration counter is 4, not 3. The two open
  // connections are `open` and the one that asks for the metrics. Each expected line ends in a
  // line feed, which keeps "3" from matching "30".
  for (const std::string& line : {
           std::string("velmora_requests_total{route=\"post\",status=\"200\"} 3\n"),
           std::string("velmora_requests_total{route=\"post\",status=\"403\"} 1\n"),
           std::string("velmora_requests_total{route=\"health\",status=\"200\"} 1\n"),
           std::string("velmora_post_duration_seconds_count 4\n"),
           std::string("velmora_post_duration_seconds_bucket{le=\"+Inf\"} 4\n"),
           std::string("velmora_open_connections 2\n"),
           "velmora_refusals_total{cause=\"rate\"} " + std::to_string(limited) + "\n",
           std::string("velmora_refusals_total{cause=\"busy\"} 0\n"),
           std::string("velmora_storage_errors_total 0\n"),
       }) {
    EXPECT_NE(m.find(line), std::string::npos) << line << "in\n" << m;
  }
  // Makes sure the comparison above was not between two zeros.
  EXPECT_GT(limited, 0);
  // Every post of the four is in some commit; the start's test write is not a batch.
  std::smatch commits, posts;
  ASSERT_TRUE(std::regex_search(m, commits, std::regex("velmora_commits_total (\\d+)\n")));
  ASSERT_TRUE(std::regex_search(m, posts, std::regex("velmora_batch_posts_sum (\\d+)\n")));
  // How many commits there are depends on how the posts were grouped, so only the lower bound is
  // certain. The sum over the batches must be exactly the four posts.
  EXPECT_GE(std::stoi(commits[1]), 1);
  EXPECT_EQ(std::stoi(posts[1]), 4);
  // Each line is either a HELP or TYPE comment or a sample: a name, optional labels in braces, a
  // space and a number.
  auto bad = linesNotMatching(m, R"((# (HELP|TYPE) \w+ .+)|(\w+(\{[^}]*\})? [0-9.e+-]+))");
  EXPECT_TRUE(bad.empty()) << "not in the text format: " << bad.front();
}

// The address, database and create switch come from environment variables alone, which shows that
// a unit file can configure the server without arguments.
TEST_F(SqliteFile, SettingsFromTheEnvironmentAndReadinessForSystemd) {
  // systemd's notify socket, as the service manager would hold it.
  std::string socketPath = dir_.path() + "/notify";
  // A datagram socket, so the message arrives as one piece and the server needs no connection to
  // send it.
  int notify = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(notify, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path field has a fixed size, and snprintf cuts a longer path while keeping the terminating
  // zero.
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  // Bound before the server starts, so the message is kept in the socket's queue even though it is
  // read only later.
  ASSERT_EQ(::bind(notify, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  std::string path = dir_.path() + "/env.db";
  ServerProcess server;
  // The second argument is a command put in front of the server's own, here `env` with the
  // settings.
  ASSERT_TRUE(server.start(
      {"--rate", "0"}, {"env", "VELMORA_SCORES_DB=sqlite:" + path, "VELMORA_SCORES_CREATE=1",
                        "VELMORA_SCORES_LISTEN=127.0.0.1:0", "VELMORA_SCORES_RATE=1", "NOTIFY_SOCKET=" + socketPath}))
      << server.errorOutput();
  pollfd p{notify, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1) << "no word to systemd";
  // Filled with zeros, and one byte less than its size is received, so the text is always
  // terminated.
  char said[256] = {};
  ssize_t n = ::recv(notify, said, sizeof said - 1, 0);
  ::close(notify);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(said).find("READY=1"), std::string::npos) << said;
  // The command line's --rate 0 wins over the environment's 1.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(post(server.port(), scoreForm("dev", kKeyA, i, 1)).status, 200) << i;
  // Shows that the database named in the environment was the one used.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(server.stop(), 0);

  // Without systemd nothing is sent anywhere and nothing fails.
  ServerProcess plain;
  // Runs on the file that the first server left behind, which is why --create is not needed.
  EXPECT_TRUE(plain.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + path})) << plain.errorOutput();
}

// Checks the shipped service file twice: for the settings it must contain, and with systemd's own
// checker, which would find misspelled or misplaced ones.
TEST(ServiceUnit, SystemdTakesTheUnitAsItIs) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed";
  }
  TempDir dir;
  // The unit names the installed binary; it is checked against the built one.
  std::string unit = slurp(std::string(VELMORA_SCORES_SOURCE_DIR) + "/dist/velmora-scores.service");
  // An empty text would mean that the file was not read, and the checks after it would then say
  // little.
  ASSERT_FALSE(unit.empty());
  for (const char* needed : {"Type=notify", "DynamicUser=yes", "ProtectSystem=strict", "StateDirectory=velmora-scores",
                             "NoNewPrivileges=yes", "VELMORA_SCORES_DB="}) {
    EXPECT_NE(unit.find(needed), std::string::npos) << needed;
  }
  const std::string installed = "/usr/local/bin/velmora-scores";
  // Replaces every occurrence, starting from the beginning each time until none is left. The
  // checker wants the program to exist, and the installed path need not exist on the machine that
  // runs the tests.
  for (std::size_t at; (at = unit.find(installed)) != std::string::npos;)
    unit.replace(at, installed.size(), VELMORA_SCORES_BIN);
  std::ofstream(dir.path() + "/velmora-scores.service") << unit;
  std::string out = dir.path() + "/verify.txt";
  int rc = std::system(
      ("systemd-analyze verify --man=no '" + dir.path() + "/velmora-scores.service' >'" + out + "' 2>&1").c_str());
  EXPECT_EQ(rc, 0) << slurp(out);
  // The checker may warn and still exit with 0, so the output has to be empty as well.
  EXPECT_EQ(slurp(out), "") << "warnings";
}

// With a rate of 0.01 a token takes a hundred seconds to return, so each client has exactly its
// two. A 404 below means that the request got past the limit, and a 429 that it did not.
TEST(SqliteServing, BehindATrustedProxyEachClientHasItsOwnLimits) {
  TempDir dir;
  std::string accessFile = dir.path() + "/access.log";
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/s.db", "--create", "--rate",
                            "0.01", "--burst", "2", "--trusted-proxy", "127.0.0.0/8", "--access-log", accessFile,
                            "--max-connections-per-address", "4"}))
      << server.errorOutput();
  int port = server.port();
  // Sends a request as if a proxy had forwarded it for the given client. The connection itself
  // comes from loopback, which is in the configured proxy range.
  auto from = [&](const std::string& forwarded) {
    return request(port, "GET", "/nowhere", "", "X-Forwarded-For: " + forwarded + "\r\n").status;
  };
  // Two clients behind the proxy: each has its own burst of two.
  EXPECT_EQ(from("198.51.100.1"), 404);
  EXPECT_EQ(from("198.51.100.1"), 404);
  EXPECT_EQ(from("198.51.100.1"), 429);
  // Another client still has its full burst although the one before it is out of tokens, so the
  // proxy's own address is not what is counted.
  EXPECT_EQ(from("198.51.100.2"), 404);
  // What a client puts in front of the header itself is not believed: the
  // right-most hop the proxy did not add is the client.
  EXPECT_EQ(from("203.0.113.9, 198.51.100.1"), 429);
  // Read from the right, the client is the one ending in .3, which has not been seen yet. Had the
  // left entry counted, its empty bucket would have given 429.
  EXPECT_EQ(from("198.51.100.1, 198.51.100.3"), 404);
  // The right-most entry lies in the proxy range and is passed over, so this is again the client
  // ending in .3, spending its second token.
  EXPECT_EQ(from("198.51.100.3, 127.0.0.5"), 404) << "a trusted hop is skipped";
  // The PROXY protocol names the client for the whole connection.
  Client proxied(port);
  proxied.send("PROXY TCP4 192.0.2.44 127.0.0.1 40000 80\r\nGET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(proxied.read().status, 404);
  Client broken(port);
  broken.send("PROXY TCP4 nonsense\r\nGET / HTTP/1.1\r\n\r\n");
  // A line that begins like the PROXY protocol but cannot be read is an error. Ignoring it would
  // charge the request to the wrong client.
  EXPECT_EQ(broken.read().status, 400);
  // A proxy pools many clients' connections: no cap per address for it.
  std::vector<std::unique_ptr<Client>> pool;
  // Eight connections from one address, twice the cap of four given above, which holds for
  // ordinary clients only.
  for (int i = 0; i < 8; ++i) pool.push_back(std::make_unique<Client>(port));
  for (auto& c : pool) {
    // The difference of the two addresses is the index in the vector, so the clients end in .10 to
    // .17 and none shares a token bucket with another.
    c->send("GET /health HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100." + std::to_string(10 + (&c - &pool[0])) +
            "\r\n\r\n");
    EXPECT_EQ(c->read().status, 200);
  }
  EXPECT_EQ(server.stop(), 0);
  std::string log = slurp(accessFile);
  // The access log has to name the client that was worked out, from the PROXY line here and from
  // the header in the next check, and not the proxy.
  EXPECT_NE(log.find(" 192.0.2.44 GET /nowhere 404 "), std::string::npos) << log;
  EXPECT_NE(log.find(" 198.51.100.2 GET /nowhere 404 "), std::string::npos) << log;

  // Without --trusted-proxy the header is only a header.
  TempDir plainDir;
  ServerProcess plain;
  ASSERT_TRUE(plain.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + plainDir.path() + "/s.db", "--create",
                           "--rate", "0.01", "--burst", "2"}));
  int limited = 0;
  for (int i = 0; i < 4; ++i) {
    // Four different header values from one loopback address: if the header were believed, each
    // would have its own burst and none would be refused. As it is, the burst of two is shared and
    // the other two get 429.
    limited += request(plain.port(), "GET", "/nowhere", "", "X-Forwarded-For: 198.51.100." + std::to_string(i) + "\r\n")
                   .status == 429;
  }
  EXPECT_EQ(limited, 2);
}

// ---- The web game's files (--site) ----

class SiteFiles : public ::testing::Test {
 protected:
  // Lays out a small site and starts one server on it. The compressed files hold plain words, as
  // the tests look at which one is chosen through its headers, and a.js has 3000 bytes because the
  // range tests count on that length.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() + "/.git");
    std::filesystem::create_directories(dir_.path() + "/.well-known");
    std::filesystem::create_directories(dir_.path() + "/sub");
    write("index.html", "<!doctype html><title>game</title>");
    write("a.js", std::string(3000, 'a'));
    write("a.js.br", "brotli bytes");
    write("a.js.gz", "gzip bytes");
    write(".env", "SECRET=1");
    write(".git/config", "[core]");
    write("sub/.hidden", "x");
    write(".well-known/security.txt", "Contact: mailto:x@example.com");
    // The request timeout of one second matters to the download test, which waits longer than that
    // on purpose.
    ASSERT_TRUE(server_.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + db_.path() + "/s.db", "--create",
                               "--rate", "0", "--site", dir_.path(), "--request-timeout", "1000"}))
        << server_.errorOutput();
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_.path() + "/" + name, std::ios::binary) << text;
  }
  Response get(const std::string& path, const std::string& headers = "") {
    return request(server_.port(), "GET", path, "", headers);
  }
  // Two directories, so that the database is not inside the folder being served.
  TempDir dir_, db_;
  ServerProcess server_;
};

TEST_F(SiteFiles, HiddenFilesAreNotServedButTheWellKnownFolderIs) {
  // Covers a hidden file, a file in a hidden folder at the top and one further down, a dot written
  // as an escape, and a path that leaves the permitted folder again. The answer is 404, the same
  // as for a file that does not exist.
  for (const char* hidden : {"/.env", "/.git/config", "/sub/.hidden", "/%2egit/config", "/.well-known/../.env"}) {
    EXPECT_EQ(get(hidden).status, 404) << hidden;
  }
  EXPECT_EQ(get("/.well-known/security.txt").status, 200);
  EXPECT_EQ(get("/").status, 200);
}

TEST_F(SiteFiles, TheTagIsTheContentOnePerEncoding) {
  Response first = get("/index.html");
  ASSERT_EQ(first.status, 200);
  std::string tag = first.header("ETag");
  ASSERT_FALSE(tag.empty());
  // A tag starting with "W/" would be a weak one, which may not be used to put byte ranges
  // together.
  EXPECT_NE(tag.rfind("W/", 0), 0u) << "a strong tag";
  // Rebuilt with other bytes of the same size and the same time, as a reproducible build does.
  std::string file = dir_.path() + "/index.html";
  auto when = std::filesystem::last_write_time(file);
  // One letter differs, so the size is unchanged, and the old time is put back below. A tag made
  // from size and time would be the same again and leave browsers with the old page.
  write("index.html", "<!doctype html><title>gamf</title>");
  std::filesystem::last_write_time(file, when);
  Response again = get("/index.html", "If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(again.status, 200) << "the old copy is not current";
  EXPECT_EQ(again.body, "<!doctype html><title>gamf</title>");
  EXPECT_NE(again.header("ETag"), tag);

  // Each stored form of a.js needs its own tag. A shared one would let a cache confirm a
  // compressed copy to a client that asked for the plain file.
  std::string plainTag = get("/a.js").header("ETag");
  Response br = get("/a.js", "Accept-Encoding: gzip, br\r\n");
  Response gz = get("/a.js", "Accept-Encoding: gzip\r\n");
  EXPECT_EQ(br.header("Content-Encoding"), "br");
  EXPECT_EQ(gz.header("Content-Encoding"), "gzip");
  EXPECT_NE(br.header("ETag"), plainTag);
  EXPECT_NE(gz.header("ETag"), plainTag);
  EXPECT_NE(br.header("ETag"), gz.header("ETag"));
}

TEST_F(SiteFiles, ConditionalRequestsAndRangesAsHttpSays) {
  Response full = get("/a.js");
  ASSERT_EQ(full.status, 200);
  const std::string tag = full.header("ETag"), modified = full.header("Last-Modified");
  EXPECT_FALSE(modified.empty());
  EXPECT_FALSE(full.header("Date").empty());
  EXPECT_EQ(full.header("Accept-Ranges"), "bytes");
  // If-None-Match is compared weakly, so a "W/" in front of the right tag still gives 304. The
  // file has 3000 bytes: a range from 2990 is its last ten, and one from 3000 starts past the end
  // and gives 416. Several ranges at once, or an If-Range with another tag, fall back to the whole
  // file with 200.
  struct Case {
    std::string headers;
    int status;
  } cases[] = {
      {"If-None-Match: " + tag + "\r\n", 304},
      {"If-None-Match: \"other\", " + tag + "\r\n", 304},
      {"If-None-Match: W/" + tag + "\r\n", 304},
      {"If-None-Match: *\r\n", 304},
      {"If-None-Match: \"other\"\r\n", 200},
      {"If-Modified-Since: " + modified + "\r\n", 304},
      {"If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n", 200},
      // If-None-Match decides where both are given.
      {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},
      {"Range: bytes=0-9\r\n", 206},
      {"Range: bytes=-5\r\n", 206},
      {"Range: bytes=2990-\r\n", 206},
      {"Range: bytes=3000-\r\n", 416},
      {"Range: bytes=0-1,5-6\r\n", 200},
      {"Range: bytes=0-9\r\nIf-Range: \"stale\"\r\n", 200},
      {"Range: bytes=0-9\r\nIf-Range: " + tag + "\r\n", 206},
  };
  for (const Case& c : cases) {
    Response r = get("/a.js", c.headers);
    EXPECT_EQ(r.status, c.status) << c.headers;
    // A 304 has no body but must repeat the tag and Vary, because a cache uses them to decide
    // which stored copy it has just confirmed.
    if (r.status == 304) {
      EXPECT_EQ(r.header("Vary"), "Accept-Encoding") << c.headers;
      EXPECT_EQ(r.header("ETag"), tag) << c.headers;
      EXPECT_EQ(r.body, "") << c.headers;
    }
  }
  Response part = get("/a.js", "Range: bytes=0-9\r\n");
  EXPECT_EQ(part.header("Content-Range"), "bytes 0-9/3000");
  EXPECT_EQ(part.body, std::string(10, 'a'));
  // "-5" means the last five bytes and not the bytes up to 5, so in a file of 3000 they are 2995
  // to 2999.
  EXPECT_EQ(get("/a.js", "Range: bytes=-5\r\n").header("Content-Range"), "bytes 2995-2999/3000");
  EXPECT_EQ(get("/a.js", "Range: bytes=3000-\r\n").header("Content-Range"), "bytes */3000");
}

TEST_F(SiteFiles, NamesCaseMethodsHostKeepAliveAndFrames) {
  // An empty header name with an empty value means that only the status is checked. An empty value
  // with a name means that the header must not be there.
  struct Case {
    std::string request;
    int status;
    std::string header, value;
  } cases[] = {
      {"GET /a.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: BR\r\n\r\n", 200, "Content-Encoding", "br"},
      {"GET /a.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br;Q=0, GZIP\r\n\r\n", 200, "Content-Encoding", "gzip"},
      {"GET /a.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br;q=0.000\r\n\r\n", 200, "Content-Encoding", ""},
      {"BREW / HTTP/1.1\r\nHost: x\r\n\r\n", 501, "", ""},
      {"PUT /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405, "Allow", "GET, HEAD"},
      {"GET / HTTP/1.1\r\n\r\n", 400, "", ""},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, "", ""},
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200, "Content-Security-Policy", "frame-ancestors 'self'"},
  };
  for (const Case& c : cases) {
    Client conn(server_.port());
    // Sent as raw text, because the cases depend on details that a request helper would set by
    // itself, such as Host or the method.
    conn.send(c.request);
    Response r = conn.read();
    EXPECT_EQ(r.status, c.status) << c.request;
    if (!c.header.empty() || !c.value.empty()) {
      std::string name = c.header.empty() ? "Content-Encoding" : c.header;
      EXPECT_EQ(r.header(name), c.value) << c.request;
    }
  }
  // HTTP/1.0 kept open says so, and is indeed kept open.
  Client old(server_.port());
  old.send("GET /index.html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  Response r = old.read();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Connection"), "keep-alive");
  // A second request on the same connection is the actual proof that it was kept open. The header
  // alone would only be a claim.
  old.send("GET /a.js HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(old.read().status, 200);
}

// A connection that asks for `path` with a small receive buffer and reads
// `chunk` bytes every `everyMs` (0: never reads); the bytes it got before the
// server finished or closed, within `limitMs`.
std::size_t download(int port, const std::string& path, std::size_t chunk, int everyMs, int limitMs) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // A small receive buffer, set before connecting, makes the client's side fill up soon, so that
  // the server really has to wait for it.
  int small = 16 * 1024;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 0;
  std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::size_t got = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  std::vector<char> buf(chunk);
  while (std::chrono::steady_clock::now() < deadline) {
    // A client that never reads only keeps its socket open until the time is up. The server sees a
    // connection that is alive but takes nothing.
    if (everyMs == 0) {
      sleepMs(50);
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    // Nothing arrived within a second or the wait was interrupted. Going round again checks the
    // deadline, so a silent server cannot hold the test for ever.
    if (::poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    // Counts the response head as well as the body, so a complete download gives somewhat more
    // than the size of the file.
    got += static_cast<std::size_t>(n);
    sleepMs(everyMs);
  }
  ::close(fd);
  return got;
}

// Reads the resident memory of a process from Linux's /proc, in kB. The number is parsed after the
// six characters of the label, and 0 is returned when the process or the line is not there.
long rssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

TEST_F(SiteFiles, BigFilesGoOutWithoutACopyPerClientAndOnlyStalledClientsAreCut) {
  constexpr std::size_t kBig = 4 << 20;
  write("big.data", std::string(kBig, 'b'));
  int port = server_.port();
  // Asking for the file once first means that whatever the server keeps of it is already in the
  // figure taken next.
  ASSERT_EQ(get("/big.data").body.size(), kBig);  // read once
  long before = rssKb(server_.pid());
  // Clients that ask for it and never read.
  constexpr int kStalled = 16;
  std::vector<std::thread> stalled;
  for (int i = 0; i < kStalled; ++i) stalled.emplace_back([&] { download(port, "/big.data", 4096, 0, 3000); });
  // Long enough for all sixteen to have asked, and well inside the one-second timeout, so they are
  // still connected when memory is measured.
  sleepMs(400);
  long during = rssKb(server_.pid());
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/health").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)) << "health waits for the downloads";
  // 16 copies would be 64 MB; the file is held once.
  EXPECT_LT(during - before, static_cast<long>(kBig / 1024)) << before << " kB, then " << during << " kB";
  // After --request-timeout (1 s) without progress they are cut off, while they still wait.
  sleepMs(2000);
  // About 2.4 seconds have passed, while the stalled clients hold on for 3, so it is the server
  // that ended them. The one connection left is the one asking for the metrics.
  EXPECT_NE(get("/metrics").body.find("velmora_open_connections 1\n"), std::string::npos);
  for (std::thread& t : stalled) t.join();

  // A reader that takes longer than --request-timeout but keeps taking gets the whole file.
  auto start = std::chrono::steady_clock::now();
  // The small receive buffer keeps each read well under the 256 KiB asked for. If they were full,
  // 16 reads with 20 ms between them would take about a third of a second, and the last check
  // would report that the reader was not slow enough.
  std::size_t slow = download(port, "/big.data", 256 * 1024, 20, 20000);
  EXPECT_GE(slow, kBig) << "a slow download was cut off";
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200)) << "not slow enough to show it";
}

// ---- The server's own limits (one engine is enough) ----

// A new SQLite file in `dir`, no rate limit, and `extra`.
std::vector<std::string> sqliteArgs(const TempDir& dir, std::vector<std::string> extra) {
  // The database is always s.db in the given directory, so two servers in one test need two
  // directories.
  std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/s.db",
                                "--create", "--rate",      "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(SqliteServing, OneAddressCannotTakeEveryConnection) {
  TempDir dir;
  ServerProcess server;
  ASSERT_TRUE(server.start(sqliteArgs(dir, {"--max-connections", "100"}))) << server.errorOutput();
  int port = server.port();
  // One client opens every slot there is; it gets its share (64 by default).
  std::vector<std::unique_ptr<Client>> hog;
  // The second argument is the address the client connects from. Another loopback address keeps
  // these connections apart from the ordinary helper requests.
  for (int i = 0; i < 100; ++i) hog.push_back(std::make_unique<Client>(port, "127.0.0.2"));
  std::vector<Client*> served;
  int refused = 0;
  for (auto& c : hog) {
    c->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    Response r = c->read();
    if (r.status == 200) served.push_back(c.get());
    if (r.status == 429) ++refused;
  }
  // 64 of the 100 are served and the other 36 refused with 429, although 36 slots of the server
  // are still free. Those are what lets the next request in.
  EXPECT_EQ(served.size(), 64u);
  EXPECT_EQ(refused, 36);
  // Everyone else still gets in.
  EXPECT_EQ(request(port, "GET", "/health").status, 200);
  // A slot given back can be taken again.
  hog.erase(std::find_if(hog.begin(), hog.end(), [&](auto& c) { return c.get() == served.front(); }));
  // The server learns of the closing on its own time, so the new connection waits a moment for the
  // slot to be counted as free.
  sleepMs(100);
  Client again(port, "127.0.0.2");
  again.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(again.read().status, 200);
}

TEST(SqliteServing, SlowClientsInEverySlotLeaveHealthItsOwn) {
  TempDir dir;
  ServerProcess server;
  ASSERT_TRUE(server.start(sqliteArgs(dir, {"--max-connections", "40"}))) << server.errorOutput();
  int port = server.port();
  // Clients from a few addresses that connect and send nothing take every slot.
  std::vector<std::unique_ptr<Client>> slow;
  // Four addresses with ten connections each, all below the limit per address, so it is the total
  // of 40 that is used up.
  for (int i = 0; i < 40; ++i) slow.push_back(std::make_unique<Client>(port, "127.0.0." + std::to_string(2 + i % 4)));
  sleepMs(200);
  // With every slot taken the connection is still accepted and gets an answer. Otherwise
  // monitoring would report a server as dead that is merely full.
  Response health = request(port, "GET", "/health");
  EXPECT_EQ(health.status, 200) << health.body;
  // A slot kept for health serves nothing else.
  Response other = request(port, "GET", "/get/velmo/webviewleaderboard/alltime/5/dev");
  EXPECT_EQ(other.status, 503);
  EXPECT_EQ(other.body, "busy\n");
  EXPECT_EQ(post(port, scoreForm("dev", kKeyA, 1, 1)).status, 503);
}

TEST(SqliteServing, RunningOutOfDescriptorsNeitherSpinsNorLeavesClientsHanging) {
  TempDir dir;
  ServerProcess server;
  ASSERT_TRUE(
      server.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir.path() + "/s.db", "--create", "--rate", "0"},
                   {"prlimit", "--nofile=128:128", "--"}))
      << server.errorOutput();
  int port = server.port();
  // The server fits its connection limit to the 128 descriptors it may have and says so, rather
  // than running into the limit later.
  EXPECT_NE(server.errorOutput().find("--max-connections lowered"), std::string::npos) << server.errorOutput();
  // More connections than the process has descriptors for, from four
  // addresses so that no one of them meets its own limit.
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 200; ++i) {
    clients.push_back(std::make_unique<Client>(port, "127.0.0." + std::to_string(1 + i % 4)));
  }
  sleepMs(300);
  // Processor time is measured over a quiet second. A loop that kept retrying a failing accept
  // would use most of it, while a waiting server uses next to none.
  long before = server.cpuMs();
  sleepMs(1000);
  long used = server.cpuMs() - before;
  EXPECT_LT(used, 300) << "ms of processor time in a second with nothing to do";
  // Each is either served or told the server is busy; none is left waiting.
  int served = 0, busy = 0;
  for (auto& c : clients) {
    c->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    int status = c->read(3000).status;
    served += status == 200;
    busy += status == 503;
  }
  EXPECT_GT(served, 0);
  // Adds up to all 200 only if nobody timed out or was cut off without an answer.
  EXPECT_EQ(served + busy, 200);
  // Dropping the clients frees their descriptors, and the health check after it shows that the
  // server has recovered before the harder part begins.
  clients.clear();
  sleepMs(100);
  EXPECT_EQ(request(port, "GET", "/health").status, 200);

  // With the limit lowered under it while it runs, accept itself fails: the
  // server stops trying until a descriptor is free instead of spinning.
  std::string lower = "prlimit --pid " + std::to_string(server.pid()) + " --nofile=40:40";
  ASSERT_EQ(std::system(lower.c_str()), 0);
  for (int i = 0; i < 60; ++i) {
    clients.push_back(std::make_unique<Client>(port, "127.0.0." + std::to_string(1 + i % 4)));
  }
  sleepMs(300);
  before = server.cpuMs();
  sleepMs(1000);
  used = server.cpuMs() - before;
  EXPECT_LT(used, 300) << "ms of processor time in a second, out of descriptors";
  clients.clear();
  sleepMs(300);
  EXPECT_EQ(request(port, "GET", "/health").status, 200);
  // Sixty waiting connections and more than a second of trying give one line, not one for each
  // failed accept.
  EXPECT_EQ(linesWith(server.errorOutput(), "out of file descriptors"), 1u) << server.errorOutput();
}

TEST_F(SqliteFile, OptionsAndHelp) {
  ServerProcess help;
  // start() reports false because the process prints its help and exits. The status 0 is what sets
  // this apart from a refusal.
  EXPECT_FALSE(help.start({"--help"}));
  EXPECT_EQ(help.exitStatus(), 0);
  EXPECT_NE(refusal({"--listen", "nowhere"}).find("HOST:PORT"), std::string::npos);
  EXPECT_NE(refusal({"--db", "mysql://x"}).find("sqlite:PATH or postgresql://"), std::string::npos);
  EXPECT_NE(refusal({"--bogus"}).find("unknown option"), std::string::npos);
}

TEST_F(SqliteFile, OnlyTheOwnOriginAndNamedOnesMayFrameThePage) {
  std::string db = "sqlite:" + dir_.path() + "/frame.db";
  struct Case {
    std::vector<std::string> origins;
    std::string ancestors;
  } cases[] = {
      {{}, "frame-ancestors 'self'"},
      {{"https://play.velmora.example", "http://localhost:8000"},
       "frame-ancestors 'self' https://play.velmora.example http://localhost:8000"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db, "--create"};
    // The option is repeated, once for each origin, and the policy must list them in the same
    // order after 'self'.
    for (const std::string& o : c.origins) args.insert(args.end(), {"--frame-ancestor", o});
    ServerProcess server;
    ASSERT_TRUE(server.start(args)) << server.errorOutput();
    std::string csp = page(server.port(), "1", "dev").header("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << "still no scripts: " << csp;
    EXPECT_NE(csp.find(c.ancestors), std::string::npos) << csp;
    // Both cases use the same database file, so the first server has to be gone before the second
    // one starts.
    EXPECT_EQ(server.stop(), 0);
  }
  // Whatever could break out of the header, or allow any site, is refused.
  for (const std::string bad : {"*", "'none' https://x.example", "https://x.example; script-src *", "ftp://x.example",
                                "https://", "https://x.example/path", "https://x.example:", "https://x y"}) {
    EXPECT_NE(refusal({"--listen", "127.0.0.1:0", "--db", db, "--frame-ancestor", bad}).find("--frame-ancestor"),
              std::string::npos)
        << bad;
  }
}

// ---- PostgreSQL only: several processes on one database ----

TEST(PostgresShared, TwoServersOnOneDatabaseSeeEachOthersPostsAndKeys) {
  std::string db = Postgres::instance().freshDatabase();
  ServerProcess a, b;
  // A short poll interval, as each server learns of the other's posts by asking the database. It
  // keeps the wait below short.
  ASSERT_TRUE(a.start({"--listen", "127.0.0.1:0", "--db", db, "--rate", "0", "--poll", "50"})) << a.errorOutput();
  ASSERT_TRUE(b.start({"--listen", "127.0.0.1:0", "--db", db, "--rate", "0", "--poll", "50"})) << b.errorOutput();
  ASSERT_EQ(post(a.port(), scoreForm("shared", kKeyA, 31337, 5)).status, 200);
  ASSERT_EQ(post(b.port(), scoreForm("elsewhere", kKeyB, 10, 1)).status, 200);
  // Checked at once, without waiting for a poll: B has to compare with the key in the database and
  // not only with what it has read so far.
  EXPECT_EQ(post(b.port(), scoreForm("shared", kKeyB, 99, 1)).status, 403) << "the key bound through A holds on B";

  std::string html;
  // B's board follows with a delay, so the page is asked for up to sixty times over about three
  // seconds until it counts two players.
  for (int i = 0; i < 60; ++i) {
    html = page(b.port(), "0", "shared").body;
    if (html.find("of 2.") != std::string::npos) break;
    sleepMs(50);
  }
  EXPECT_NE(html.find("rank <b>#1</b> of 2."), std::string::npos) << html;
  EXPECT_NE(html.find("31,337"), std::string::npos);
  EXPECT_EQ(a.stop(), 0);
  EXPECT_EQ(b.stop(), 0);
}

// Puts a proxy between server and database, so that the connection can be cut and restored without
// touching the PostgreSQL that other tests share.
TEST(PostgresShared, ADatabaseThatGoesAwayFailsHealthAndIsRetriedWithBackOff) {
  std::string db = Postgres::instance().freshDatabase();
  TcpProxy proxy(Postgres::instance().port());
  std::string via = db;
  std::string direct = ":" + std::to_string(Postgres::instance().port()) + "/";
  // The port is replaced together with the colon and slash around it, so the same digits elsewhere
  // in the address cannot be hit by mistake.
  via.replace(via.find(direct), direct.size(), ":" + std::to_string(proxy.port()) + "/");
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", via, "--rate", "0"})) << server.errorOutput();
  int port = server.port();
  ASSERT_EQ(post(port, scoreForm("dev", kKeyA, 1, 1)).status, 200);
  ASSERT_EQ(request(port, "GET", "/health").status, 200);

  proxy.cut();
  Client c(port);
  int score = 1;
  for (int i = 0; i < 100; ++i) {  // about three seconds of posts
    c.send(postBytes(scoreForm("dev", kKeyA, ++score, 1)));
    // Each post must be answered promptly with 503 on the same connection. Waiting for the
    // database would tie up the client instead.
    ASSERT_EQ(c.read().status, 503) << i;
    sleepMs(25);
  }
  Response health = request(port, "GET", "/health");
  EXPECT_EQ(health.status, 503);
  EXPECT_NE(health.body.find("PostgreSQL unreachable"), std::string::npos) << health.body;
  // Reconnects wait longer each time (0.1, 0.2, 0.4 ... s), for each of the two connections.
  EXPECT_LE(proxy.refused(), 16) << "reconnects in three seconds";

  proxy.restore();
  int status = 0;
  // Up to eight seconds of trying, longer than the longest wait between two attempts, so a server
  // that is still retrying must be back in time.
  for (int i = 0; i < 80 && status != 200; ++i) {  // the back-off is at most five seconds
    sleepMs(100);
    status = post(port, scoreForm("dev", kKeyA, ++score, 1)).status;
  }
  EXPECT_EQ(status, 200);
  // Each of the two connections comes back on its own back-off.
  int healthy = 0;
  for (int i = 0; i < 80 && healthy != 200; ++i) {
    healthy = request(port, "GET", "/health").status;
    if (healthy != 200) sleepMs(100);
  }
  EXPECT_EQ(healthy, 200);
  EXPECT_EQ(server.stop(), 0);
  std::string log = server.errorOutput();
  // A hundred posts failed and the database was tried several times, yet the log may have ten
  // lines at most, start and stop included.
  EXPECT_LE(linesWith(log, "velmora-scores:"), 10u) << log;
  EXPECT_GE(linesWith(log, "works again"), 1u) << log;
}

// Runs SQL as the test PostgreSQL's superuser; false when it fails.
bool adminSql(const std::string& sql) {
  std::string admin =
      "host=127.0.0.1 port=" + std::to_string(Postgres::instance().port()) + " user=postgres dbname=postgres";
  // libpq returns an object even when the connection fails, which is why the status is asked for
  // separately and the object is released on both paths.
  PGconn* conn = PQconnectdb(admin.c_str());
  bool ok = PQstatus(conn) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(conn, sql.c_str());
    // ALTER SYSTEM succeeds without rows and SELECT with them, and libpq reports the two
    // differently, so both count as success.
    ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
  }
  PQfinish(conn);
  return ok;
}

TEST(PostgresShared, AReadOnlyDatabaseFailsHealthAndIsLoggedOnceEachWay) {
  std::string db = Postgres::instance().freshDatabase();
  ServerProcess server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", db, "--rate", "0"})) << server.errorOutput();
  int port = server.port();
  ASSERT_EQ(post(port, scoreForm("dev", kKeyA, 1, 1)).status, 200);

  // The sessions already open take the setting at the reload, as after a
  // fail-over to a server that is not the primary yet.
  struct Restore {
    // A destructor, so the setting is taken back even when an assertion leaves the test early. It
    // applies to the whole PostgreSQL instance and would make later tests fail.
    ~Restore() {
      adminSql("ALTER SYSTEM RESET default_transaction_read_only");
      adminSql("SELECT pg_reload_conf()");
    }
  } restore;
  // Sent separately from the reload, because PostgreSQL does not allow ALTER SYSTEM inside a
  // transaction block, and several statements sent together would form one.
  ASSERT_TRUE(adminSql("ALTER SYSTEM SET default_transaction_read_only = on"));
  ASSERT_TRUE(adminSql("SELECT pg_reload_conf()"));
  // The reload is only a signal to the running sessions, so they need a moment before they take
  // the new setting.
  sleepMs(300);
  int score = 1;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(post(port, scoreForm("dev", kKeyA, ++score, 1)).status, 503) << i;
    Response health = request(port, "GET", "/health");
    EXPECT_EQ(health.status, 503) << i << ": " << health.body;
    // The database can still be reached and read in this state, so a health check that only
    // connects would pass. The answer has to name the real reason.
    EXPECT_NE(health.body.find("read-only"), std::string::npos) << health.body;
    sleepMs(150);  // past the second in which a write counts as fresh
  }
  ASSERT_TRUE(adminSql("ALTER SYSTEM RESET default_transaction_read_only"));
  ASSERT_TRUE(adminSql("SELECT pg_reload_conf()"));
  sleepMs(300);
  EXPECT_EQ(post(port, scoreForm("dev", kKeyA, ++score, 1)).status, 200);
  EXPECT_EQ(request(port, "GET", "/health").status, 200);
  EXPECT_EQ(server.stop(), 0);
  std::string log = server.errorOutput();
  // Exactly one line for the failure and one for the recovery, although ten posts were refused in
  // between.
  EXPECT_EQ(linesWith(log, "works again"), 1u) << log;
  EXPECT_EQ(linesWith(log, "read-only transaction"), 1u) << log;
  std::istringstream lines(log);
  // PostgreSQL's error messages end in a line feed, and passing one on as it is would leave an
  // empty line in the log.
  for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.empty()) << "a blank line in\n" << log;
}

TEST(PostgresShared, UnreachableDatabaseIsAClearErrorAtStart) {
  ServerProcess server;
  // freePort() gives a port with nobody listening, so the connection is refused at once. The
  // timeout in the address limits the wait on a system that drops it instead.
  EXPECT_FALSE(
      server.start({"--listen", "127.0.0.1:0", "--db",
                    "postgresql://postgres@127.0.0.1:" + std::to_string(freePort()) + "/none?connect_timeout=3"}));
  EXPECT_EQ(server.exitStatus(), 2);
  EXPECT_NE(server.errorOutput().find("cannot connect to PostgreSQL"), std::string::npos) << server.errorOutput();
}

}  // namespace
}  // namespace vm::scores::testing
