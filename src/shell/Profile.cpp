#include "shell/Profile.h"

#include <cmath>

#include "machine/Ledger.h"

namespace vm {

bool playableNumber(const std::string& key, double v) {
  // Amounts are whole and held in 64 bits; 2^63 itself is already out of range.
  constexpr double kLimit = 9223372036854775808.0;
  const bool whole = std::isfinite(v) && std::floor(v) == v && std::fabs(v) < kLimit;
  if (key == "balance" || key == "diamond") return whole;
  // Levels count from 1, and a lifetime of play stays far below kMostLevel.
  if (key == "levelNumber") return whole && v >= 1 && v <= kMostLevel;
  return true;
}

StoreValue Profile::get(const std::string& key) const {
  StoreValue v = store_.get(key);
  if (auto n = std::get_if<double>(&v); n && !playableNumber(key, *n)) return std::monostate{};
  if (auto i = std::get_if<std::int64_t>(&v); i && !playableNumber(key, static_cast<double>(*i)))
    return std::monostate{};
  return v;
}

void Profile::set(const std::string& key, const StoreValue& v) {
  store_.set(key, v);
  if (key == "balance" && onBalanceWritten) onBalanceWritten();
}

void Profile::flush() {
  store_.flush();
  if (wasReadOnly_ || !store_.notice().readOnly) return;
  wasReadOnly_ = true;
  if (onBecameReadOnly) onBecameReadOnly();
}

}  // namespace vm
