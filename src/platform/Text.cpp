#include "platform/Text.h"

#include <charconv>
#include <cmath>

namespace vm {

std::string shortestDecimal(double v) {
  if (v == 0) return "0";  // also folds -0 into 0
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, res.ptr);
  // to_chars picks exponent form for large magnitudes; spell whole numbers out in full.
  if (s.find('e') != std::string::npos && std::fabs(v) < 1e18 && v == std::floor(v)) {
    res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
    s.assign(buf, res.ptr);
  }
  return s;
}

}  // namespace vm
