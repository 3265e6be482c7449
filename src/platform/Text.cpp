#include "platform/Text.h"

#include <cctype>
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

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  auto encode = [](const std::string& in, std::string& out) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : in) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xf]);
      }
    }
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body.push_back('&');
    encode(name, body);
    body.push_back('=');
    encode(value, body);
  }
  return body;
}

}  // namespace vm
