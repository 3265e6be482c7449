// The profile's value types: date-times as the stores write them, and the store in memory.
#include <gtest/gtest.h>

#include <optional>

#include "platform/services/Stores.h"

namespace vm {
namespace {

// Profiles written before the clock read milliseconds hold whole seconds; they read as before, and
// only a moment with a fraction writes its digits.
TEST(DateTimeText, ReadsTheOldFormAndCarriesMilliseconds) {
  const std::int64_t base = DateTime::fromCivil(2026, 12, 23, 10, 15, 42).ms;
  struct Case {
    const char* text;
    std::optional<std::int64_t> ms;  // from base; nullopt: not a date-time
    const char* printed;
  };
  const Case cases[] = {
      {"2026-12-23T10:15:42", 0, "2026-12-23T10:15:42"},
      {"2026-12-23T10:15:42.7", 700, "2026-12-23T10:15:42.700"},
      {"2026-12-23T10:15:42.25", 250, "2026-12-23T10:15:42.250"},
      {"2026-12-23T10:15:42.001", 1, "2026-12-23T10:15:42.001"},
      {"2026-12-23T10:15:42.000", 0, "2026-12-23T10:15:42"},
      {"2026-12-23", -(10 * 3600 + 15 * 60 + 42) * 1000, "2026-12-23T00:00:00"},
      {"2026-12-23T10:15:42.", std::nullopt, ""},
      {"2026-12-23T10:15:42.1234", std::nullopt, ""},
      {"2026-12-23T10:15:42,5", std::nullopt, ""},
      {"2026-12-23T10:15:42.5x", std::nullopt, ""},
      {"2026-12-23T10:15:42Z", std::nullopt, ""},
      {"2026-12-23T10:15", std::nullopt, ""},
      {"2026-12-32T10:15:42", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto d = DateTime::parseIso(c.text);
    ASSERT_EQ(d.has_value(), c.ms.has_value()) << c.text;
    if (!d) continue;
    EXPECT_EQ(d->ms - base, *c.ms) << c.text;
    EXPECT_EQ(d->iso(), c.printed) << c.text;
  }
  // before 1970 the fraction still counts forwards from the whole second
  EXPECT_EQ(DateTime{-1}.iso(), "1969-12-31T23:59:59.999");
  EXPECT_EQ(DateTime::parseIso("1969-12-31T23:59:59.999")->ms, -1);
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
