/*
 * Turns keys into names and back, converts date-times between milliseconds and ISO text, reads
 * typed values out of a profile store and draws repeatable random numbers. Date text passes
 * through parseIso and its checks into fromCivil, which counts days and then milliseconds; iso
 * goes the opposite way through civilFromDays. The typed reads all rest on the virtual get and
 * answer nullopt when the stored type does not fit. Only the random generator changes state of its
 * own: a number counter and a queue of values that are used first.
 */
#include "platform/services/Services.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace vm {

namespace {
constexpr std::pair<Key, const char*> kKeyNames[] = {
    {Key::Back, "back"},   {Key::Menu, "menu"},   {Key::Tab, "tab"},         {Key::ShiftTab, "shift-tab"},
    {Key::Enter, "enter"}, {Key::Space, "space"}, {Key::Figures, "figures"}, {Key::Other, "other"},
};
}  // namespace

const char* keyName(Key key) {
  for (const auto& [k, name] : kKeyNames)
    if (k == key) return name;
  return "other";
}

// An unknown name and "other" both give Key::Other, so a caller cannot tell them apart by the
// result.
Key keyNamed(const std::string& name) {
  for (const auto& [k, n] : kKeyNames)
    if (name == n) return k;
  return Key::Other;
}

namespace {
// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097
  // + 135080 - 719468 = 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first; year -1 falls in era -1
  // and yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, so that the last day of a leap year does not
  // spill into the next year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March as 0, so 10 and 11 are January and February, which the next line
  // moves into the following civil year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
unsigned daysInMonth(std::int64_t y, unsigned m) {
  static const unsigned n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : n[m - 1];
}
}  // namespace

DateTime DateTime::fromCivil(int y, int mo, int d, int h, int mi, int s, int milli) {
  const std::int64_t seconds =
      daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
  return DateTime{seconds * 1000 + milli};
}

std::string DateTime::iso() const {
  constexpr std::int64_t kDay = 86400000;
  // Rounds down for moments before 1970 too: ms = -1 gives day -1 and rem 86399999, written
  // 1969-12-31T23:59:59.999.
  const std::int64_t days = ms >= 0 ? ms / kDay : -((-ms + kDay - 1) / kDay);
  const std::int64_t rem = ms - days * kDay;  // 0 .. one day less a millisecond
  const std::int64_t secs = rem / 1000;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  std::string out = buf;
  // Whole seconds keep the form every earlier build reads; only a fraction adds its digits.
  if (rem % 1000 != 0) {
    std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(rem % 1000));
    out += buf;
  }
  return out;
}

std::optional<DateTime> DateTime::parseIso(const std::string& s) {
  int y, mo, d, h = 0, mi = 0, sec = 0, milli = 0, used = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) == 6) {
    // The %n count marks where the seconds ended, so everything after them must be a valid
    // fraction.
    const std::string fraction = s.substr(static_cast<std::size_t>(used));
    if (!fraction.empty()) {
      if (fraction.size() < 2 || fraction.size() > 4 || fraction[0] != '.') return std::nullopt;
      // The first digit counts hundreds of milliseconds: ".7" gives 700 and ".75" gives 750.
      int scale = 100;
      for (std::size_t i = 1; i < fraction.size(); ++i, scale /= 10) {
        if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
        milli += (fraction[i] - '0') * scale;
      }
    }
  } else if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) {
    return std::nullopt;
  }
  // The month is checked before daysInMonth, which uses it as an array index.
  if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(mo)) || h > 23 ||
      h < 0 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
    return std::nullopt;
  return fromCivil(y, mo, d, h, mi, sec, milli);
}

std::optional<double> ProfileStore::number(const std::string& key) const {
  auto v = get(key);
  if (auto p = std::get_if<double>(&v)) return *p;
  if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return std::nullopt;
}
// A double of 120.0 reads as 120, while 120.5, NaN and infinities read as unset. The range test
// must precede the cast, which is undefined for values that do not fit.
std::optional<std::int64_t> ProfileStore::credits(const std::string& key) const {
  auto v = get(key);
  if (auto i = std::get_if<std::int64_t>(&v)) return *i;
  // 2^63 itself is already out of range.
  if (auto d = std::get_if<double>(&v); d && std::floor(*d) == *d && std::fabs(*d) < 9223372036854775808.0)
    return static_cast<std::int64_t>(*d);
  return std::nullopt;
}
std::optional<bool> ProfileStore::flag(const std::string& key) const {
  auto v = get(key);
  if (auto p = std::get_if<bool>(&v)) return *p;
  return std::nullopt;
}
std::optional<std::string> ProfileStore::text(const std::string& key) const {
  auto v = get(key);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return std::nullopt;
}
std::optional<DateTime> ProfileStore::dateTime(const std::string& key) const {
  auto v = get(key);
  if (auto p = std::get_if<DateTime>(&v)) return *p;
  return std::nullopt;
}

void SeededRandom::seed(std::uint64_t s) { state_ = s; }

void SeededRandom::queue(double v) {
  // Storage is reset only once every queued value has been drawn, so pending ones keep their
  // order.
  if (queueAt_ == queue_.size()) {
    queue_.clear();
    queueAt_ = 0;
  }
  queue_.push_back(v);
}

// A queued value is returned as given and leaves state_ alone, so the seeded sequence later
// resumes where it stood.
double SeededRandom::next() {
  if (queueAt_ < queue_.size()) return queue_[queueAt_++];
  // splitmix64: small, fast and fully specified, so every library draws the same numbers.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;  // 53 random bits: [0, 1)
}

}  // namespace vm
