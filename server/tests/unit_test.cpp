// The pure parts: number and text checks, the form, the request head, the
// alias and the ranking.
#include <gtest/gtest.h>

#include <climits>

#include "alias.h"
#include "board.h"
#include "failures.h"
#include "form.h"
#include "http.h"
#include "text.h"

namespace velmora::scores {
namespace {

// The whole text must be an optional minus and digits within the 64-bit range, so spaces, a plus
// sign, exponents and trailing letters give nullopt rather than a partly read number. Leading
// zeros are allowed: "007" is 7.
TEST(UnitText, StrictWholeNumbers) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"5000", 5000},
      {"-3", -3},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"007", 7},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"1e9", std::nullopt},
      {"12abc", std::nullopt},
      {"+5", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseInt64(c.text), c.value) << c.text;
}

TEST(UnitText, GroupingPercentDecodingUtf8AndEscaping) {
  EXPECT_EQ(groupThousands(0), "0");
  EXPECT_EQ(groupThousands(999), "999");
  EXPECT_EQ(groupThousands(1000), "1,000");
  EXPECT_EQ(groupThousands(-5000), "-5,000");
  EXPECT_EQ(groupThousands(15000000000), "15,000,000,000");
  // INT64_MIN has no positive counterpart in 64 bits, so an implementation that simply negates its
  // argument would overflow here.
  EXPECT_EQ(groupThousands(INT64_MIN), "-9,223,372,036,854,775,808");

  std::string out;
  // The flag makes a plus sign a space. "%2B" must still come out as a plus, so decoded text is
  // not scanned for plus signs again.
  EXPECT_TRUE(percentDecode("a+b%20c%2B", true, out));
  EXPECT_EQ(out, "a b c+");
  // The same string is reused, so the result must replace the old contents, not be appended to
  // them.
  EXPECT_TRUE(percentDecode("a+b", false, out));
  EXPECT_EQ(out, "a+b");
  for (const char* bad : {"%zz", "%", "%4", "ab%g1"}) EXPECT_FALSE(percentDecode(bad, true, out)) << bad;

  EXPECT_TRUE(isValidUtf8("caf\xC3\xA9 \xF0\x9F\x8E\xB0"));
  // In order: a bad continuation byte, overlong forms of two and three bytes, a surrogate, a code
  // point above U+10FFFF, a cut-off sequence and a byte that UTF-8 never uses.
  for (const char* bad : {"\xC3\x28", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\xFF"}) {
    EXPECT_FALSE(isValidUtf8(bad)) << bad;
  }
  // The ampersand must not be escaped after the other characters, or the "&" of "&lt;" would be
  // escaped a second time.
  EXPECT_EQ(htmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(UnitForm, LevelJsonAndIdentifiers) {
  EXPECT_EQ(parseLevelJson("{\"levelNumber\": 7}"), 7);
  EXPECT_EQ(parseLevelJson("{\"levelNumber\":24}"), 24);
  EXPECT_EQ(parseLevelJson(" { \"levelNumber\" : 1 } "), 1);
  // The object must hold exactly one key with a plain JSON integer of at least 1. "07" fails here
  // although parseInt64 takes "007".
  for (const char* bad : {"{\"levelNumber\": 0}", "{\"levelNumber\": -1}", "{\"levelNumber\": 07}",
                          "{\"levelNumber\": 1.5}", "{\"levelNumber\": 1e3}", "{\"levelNumber\": \"7\"}",
                          "{\"levelNumber\": 7, \"x\": 1}", "{\"levelNumber\": 7}x", "{\"levelNumber\": 99999999999}",
                          "{}", "7", ""}) {
    EXPECT_EQ(parseLevelJson(bad), std::nullopt) << bad;
  }
  // The result is the complaint, so nullopt means the identifier is accepted.
  EXPECT_EQ(checkDeviceId("38400000-8cf0-11bd-b23e-10b96e40000d"), std::nullopt);
  EXPECT_EQ(checkDeviceId("caf\xC3\xA9"), std::nullopt);
  // Refused are an empty text, 129 characters, a newline, the delete character, the right-to-left
  // override U+202E and broken UTF-8. The literal before "b" is split because "b" would otherwise
  // be read as another hex digit.
  for (std::string bad : {std::string(), std::string(129, 'a'), std::string("a\nb"), std::string("a\x7f"),
                          std::string("a\xE2\x80\xAE" "b"), std::string("\xC3\x28")}) {
    EXPECT_NE(checkDeviceId(bad), std::nullopt) << bad;
  }
}

TEST(UnitHttp, RequestHeads) {
  RequestHead head;
  HeadError error;
  // Without the blank line the head is unfinished, which is not an error: more bytes may follow.
  EXPECT_EQ(parseHead("GET /x HTTP/1.1\r\nHost: a", head, error), HeadStatus::kIncomplete);
  // HTTP/1.0 closes by default, so keepAlive can only come from the header here. The oddly cased
  // "Content-length" and the charset parameter must not hinder recognition.
  ASSERT_EQ(parseHead("POST /p?q=1 HTTP/1.0\r\nContent-length: 12\r\nConnection: keep-alive\r\n"
                      "Content-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n\r\nbody",
                      head, error),
            HeadStatus::kDone);
  EXPECT_EQ(head.path, "/p");
  EXPECT_EQ(head.query, "q=1");
  // The length is the declared one, though only the four bytes of "body" are present.
  EXPECT_EQ(head.contentLength, 12u);
  EXPECT_TRUE(head.keepAlive);
  EXPECT_TRUE(head.formBody);
  struct Case {
    // A std::string with an explicit length keeps the NUL byte in one case; a plain C string would
    // end there.
    std::string text;
    int status;
  } cases[] = {
      // A version we do not speak is 505; anything not shaped like a version is a broken request.
      {"GET /x HTTP/2.0\r\n\r\n", 505},
      {"GET /x HTTP/0.9\r\n\r\n", 505},
      {"GET /x HTTP/3.1\r\n\r\n", 505},
      {"GET /x HTTX/1.1\r\n\r\n", 400},
      {std::string("GET /x HT\0TP/1.1\r\n\r\n", 20), 400},
      {"GET /x http/1.1\r\n\r\n", 400},
      {"GET /x HTTP/1\r\n\r\n", 400},
      {"GET /x HTTP/1.1.1\r\n\r\n", 400},
      {"GET /x HTTP/11.1\r\n\r\n", 400},
      {"GET /x HTTP/a.b\r\n\r\n", 400},
      {"GET /x \r\n\r\n", 400},
      {"GET x HTTP/1.1\r\n\r\n", 400},
      {"GET /x  HTTP/1.1\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nNo colon\r\n\r\n", 400},
      {"GET /x HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"POST /x HTTP/1.1\r\nContent-Length: 4097\r\n\r\n", 413},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
      {"GET /x HTTP/1.1\r\nA: " + std::string(9000, 'a') + "\r\n\r\n", 431},
  };
  for (const Case& c : cases) {
    // Only the first 60 characters are printed, which keeps the 9000-character header out of the
    // failure message.
    EXPECT_EQ(parseHead(c.text, head, error), HeadStatus::kError) << c.text.substr(0, 60);
    EXPECT_EQ(error.status, c.status) << c.text.substr(0, 60);
  }
  // An overlong head with no line end must fail rather than stay incomplete, or a caller would go
  // on collecting bytes.
  EXPECT_EQ(parseHead(std::string(9000, 'a'), head, error), HeadStatus::kError);
}

TEST(UnitAlias, ShortStableAndNotTheIdentifier) {
  std::string a = aliasFor("38400000-8cf0-11bd-b23e-10b96e40000d");
  EXPECT_EQ(a, aliasFor("38400000-8cf0-11bd-b23e-10b96e40000d"));
  EXPECT_NE(a, aliasFor("38400000-8cf0-11bd-b23e-10b96e40000e"));
  EXPECT_LE(a.size(), 24u);
  EXPECT_EQ(aliasFor("<script>").find('<'), std::string::npos);
  EXPECT_EQ(hashDeviceKey("k").size(), 64u);
  EXPECT_NE(hashDeviceKey("k"), hashDeviceKey("K"));
}

TEST(UnitBoard, RanksByBestThenByWhoGotThereFirst) {
  Board board;
  auto row = [](std::int64_t id, const char* device, std::int64_t best, std::int64_t at, std::int64_t latest,
                std::int64_t posts) {
    return PlayerRow{id, device, best, at, latest, 1, posts};
  };
  // Device "a" is applied before "c" and has the lower id, so neither can be what settles their
  // tie at 500.
  board.apply(row(1, "a", 500, 10, 500, 1));
  board.apply(row(2, "b", 900, 20, 900, 1));
  board.apply(row(3, "c", 500, 5, 500, 1));
  EXPECT_EQ(board.find("b")->rank, 1);
  EXPECT_EQ(board.find("c")->rank, 2);  // reached 500 before a did
  EXPECT_EQ(board.find("a")->rank, 3);
  EXPECT_EQ(board.find("nobody"), std::nullopt);

  auto version = board.topVersion();
  // This copy carries the same post count as the stored row, 1; the accepted one below carries 2.
  EXPECT_FALSE(board.apply(row(1, "a", 100, 10, 100, 1))) << "an older or equal copy of a row is ignored";
  EXPECT_EQ(board.topVersion(), version);
  EXPECT_TRUE(board.apply(row(1, "a", 1000, 30, 1000, 2)));
  EXPECT_GT(board.topVersion(), version);
  // With 1000, "a" moves from third to first, ahead of "b" with 900. The limit of two cuts the
  // list, not the board.
  auto top = board.top(2);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].entry.id, 1);
  EXPECT_EQ(top[1].entry.id, 2);
  EXPECT_EQ(board.size(), 3u);
}

TEST(UnitFailures, ARunOfFailuresIsOneLineThenACountEveryFewSeconds) {
  // Times are passed in as milliseconds, so the test needs no real clock.
  FailureLog log(5000);
  EXPECT_EQ(log.failed("disk full", 1000), "disk full");
  // A batch a millisecond fails for four seconds: nothing more is said...
  for (std::int64_t t = 1001; t < 5000; ++t) EXPECT_EQ(log.failed("disk full", t), "") << t;
  EXPECT_EQ(log.tick(5999), "");
  // ...until five seconds after the last line, which counts them.
  EXPECT_EQ(log.tick(6000), "disk full (3999 more failures in the last 5 s)");
  EXPECT_EQ(log.tick(6001), "");
  // Only one second has passed since the line at 6000, so even a different message is held back.
  EXPECT_EQ(log.failed("disk I/O error", 7000), "");
  // Success reports the held failure first, then the whole run: 1 + 3999 + 1 = 4001 failures
  // between 1000 and 8000.
  EXPECT_EQ(log.succeeded(8000),
            "disk I/O error (1 more failure in the last 2 s)\nstorage works again after 4001 failures in 7 s");
  EXPECT_EQ(log.succeeded(8001), "");
  // The next failure is news again.
  EXPECT_EQ(log.failed("disk full", 9000), "disk full");
  // The run lasted 500 ms and is given as 1 s, not 0.
  EXPECT_EQ(log.succeeded(9500), "storage works again after 1 failure in 1 s");
}

TEST(UnitFailures, ReconnectsWaitTwiceAsLongEachTimeUpToTheCap) {
  Backoff backoff(100, 5000);
  EXPECT_TRUE(backoff.ready(0));
  std::int64_t now = 0;
  std::vector<std::int64_t> waits;
  for (int i = 0; i < 9; ++i) {
    backoff.failed(now);
    // The wait ends exactly at the delay: one millisecond earlier is still too soon.
    EXPECT_FALSE(backoff.ready(now + backoff.delayMs() - 1));
    EXPECT_TRUE(backoff.ready(now + backoff.delayMs()));
    waits.push_back(backoff.delayMs());
    now += backoff.delayMs();
  }
  // Doubling 3200 would give 6400, so the cap of 5000 applies from the seventh failure on.
  EXPECT_EQ(waits, (std::vector<std::int64_t>{100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000}));
  // Success also restarts the series, so the next wait is 100 and not 5000.
  backoff.succeeded();
  EXPECT_TRUE(backoff.ready(now));
  backoff.failed(now);
  EXPECT_EQ(backoff.delayMs(), 100);
}

}  // namespace
}  // namespace velmora::scores
