#pragma once
// Credit arithmetic. Amounts are whole credits in 64 bits; a sum or product that would pass the
// limits stops at them instead of wrapping, so no balance ever turns from rich to broke.
#include <cmath>
#include <cstdint>
#include <limits>

namespace vm {

constexpr std::int64_t kMostCredits = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeastCredits = std::numeric_limits<std::int64_t>::min();

inline std::int64_t addCredits(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMostCredits : kLeastCredits;
  return r;
}

inline std::int64_t subCredits(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMostCredits : kLeastCredits;
  return r;
}

inline std::int64_t mulCredits(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kLeastCredits : kMostCredits;
  return r;
}

// A stored number as credits: beyond the 64-bit range it stops at the limits; NaN counts as none.
inline std::int64_t creditsFrom(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return kMostCredits;
  if (v < -9223372036854775808.0) return kLeastCredits;
  return static_cast<std::int64_t>(v);
}

}  // namespace vm
