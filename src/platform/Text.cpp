#include "platform/Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vm {

namespace {

// The digits and decimal exponent of the shortest text that reads back as v (v finite, not zero):
// v == 0.d1d2d3... * 10^exp. Found by printing with ever more significant digits until strtod gives
// v back. printf rounds correctly on every C library we build with, so every build finds the same
// digits; std::to_chars would do it in one step, but the web toolchain's libc++ lacks it for doubles.
void shortestDigits(double v, std::string& digits, int& exp) {
  char buf[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
    if (std::strtod(buf, nullptr) == v || precision == 17) break;
  }
  // buf is "-d.ddde+XX".
  digits.clear();
  const char* p = buf;
  if (*p == '-') ++p;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits.push_back(*p);
  exp = std::atoi(p + 1) + 1;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string shortestDecimal(double v) {
  if (v == 0) return "0";  // also folds -0 into 0
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string digits;
  int exp = 0;
  shortestDigits(v, digits, exp);
  const int n = static_cast<int>(digits.size());
  const std::string sign = v < 0 ? "-" : "";
  // Plain form: 1234.5, 0.001, 1200.
  std::string plain;
  if (exp <= 0)
    plain = "0." + std::string(static_cast<std::size_t>(-exp), '0') + digits;
  else if (exp >= n) {
    // A whole number is written with its exact digits, not the shortest ones padded with zeros.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
    plain = whole;
  } else
    plain = digits.substr(0, static_cast<std::size_t>(exp)) + "." + digits.substr(static_cast<std::size_t>(exp));
  // Exponent form as printf writes it: 1.5e+20, 1e-07.
  char e[16];
  std::snprintf(e, sizeof e, "e%c%02d", exp - 1 < 0 ? '-' : '+', std::abs(exp - 1));
  std::string scientific = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + e;
  // The shorter of the two, the plain one on a tie; whole numbers below 1e18 are spelled out in full.
  bool whole = std::fabs(v) < 1e18 && v == std::floor(v);
  return sign + (plain.size() <= scientific.size() || whole ? plain : scientific);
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
