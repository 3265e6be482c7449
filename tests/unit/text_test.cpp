// The shortest decimal text is printed by the scenarios and hashed by the determinism check, so it
// must be the same text on every build: it is compared with the standard library's own shortest
// form (std::to_chars, where the library has it for doubles) over a table and a sweep of values.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Text.h"

namespace {

TEST(ShortestDecimal, Table) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {1234.5, "1234.5"},
      {1e-7, "1e-07"},
      {0.001, "0.001"},
      {1e21, "1e+21"},
      {1e17, "100000000000000000"},
      {123456789012, "123456789012"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.5e300, "1.5e+300"},
      {-2.25e-5, "-2.25e-05"},
      {100, "100"},
      {1e15 + 0.5, "1000000000000000.5"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(vm::shortestDecimal(v), text) << v;
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
std::string reference(double v) {
  if (v == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  if (s.find('e') != std::string::npos && std::fabs(v) < 1e18 && v == std::floor(v)) {
    res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    s.assign(buf, res.ptr);
  }
  return s;
}

TEST(ShortestDecimal, SameAsToChars) {
  std::uint64_t x = 88172645463325252ull;
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 5; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    double v;
    if (i % 3 == 0) {
      std::memcpy(&v, &x, sizeof v);  // any bit pattern: every exponent
      if (!std::isfinite(v)) continue;
    } else if (i % 3 == 1) {
      v = static_cast<double>(x % 10000000) / 100.0;  // credits and stops as the game makes them
    } else {
      v = static_cast<double>(x >> 11) / 9007199254740992.0;  // uniform reals of the random source
    }
    const std::string want = reference(v), got = vm::shortestDecimal(v);
    if (want != got) {
      ++mismatches;
      ADD_FAILURE() << "value " << want << " printed as " << got;
    }
  }
}
#endif

}  // namespace
