#include "machine/SpinInProgress.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "catalogue/machines.h"
#include "machine/Ledger.h"

namespace vm {

namespace {

std::string stopText(double s) {
  std::ostringstream o;
  o << s;  // stops are whole or half steps: the shortest form reads back exactly
  return o.str();
}

bool knownMachine(int m) { return m >= 1 && m <= static_cast<int>(catalogue::machines.size()); }

bool onLadder(std::int64_t bet) {
  const auto& ladder = catalogue::betLadder;
  return std::find(ladder.begin(), ladder.end(), bet) != ladder.end();
}

bool playableStop(int machine, double s) {
  const double top = catalogue::machineByNumber(machine)->topStop;
  return std::isfinite(s) && s >= 0 && s <= top && std::floor(2 * s) == 2 * s;
}

// Every word read and nothing left over.
bool whole(std::istringstream& in) {
  std::string more;
  return !(in >> more);
}

std::optional<SpinInProgress> parseSpin(const std::string& text) {
  std::istringstream in(text);
  SpinInProgress s;
  int wheel = 0;
  if (!(in >> s.machine >> s.bet >> s.stops[0] >> s.stops[1] >> s.stops[2] >> s.win >> s.multiplier >> wheel >>
        s.row) ||
      !whole(in))
    return std::nullopt;
  if (!knownMachine(s.machine) || !onLadder(s.bet) || s.win < 0 || s.win > kLargestCredit || s.multiplier < 1 ||
      s.multiplier > 40 || (wheel != 0 && wheel != 1) || s.row < 1)
    return std::nullopt;
  for (double stop : s.stops)
    if (!playableStop(s.machine, stop)) return std::nullopt;
  s.wheel = wheel == 1;
  return s;
}

std::optional<WheelOwed> parseWheel(const std::string& text) {
  std::istringstream in(text);
  WheelOwed w;
  if (!(in >> w.machine >> w.bet >> w.row) || !whole(in)) return std::nullopt;
  if (!knownMachine(w.machine) || !onLadder(w.bet) || w.row < 1) return std::nullopt;
  return w;
}

}  // namespace

void writeSpinInProgress(ProfileStore& so, const std::optional<SpinInProgress>& spin) {
  if (!spin) {
    so.set("spinInProgress", StoreValue{});
    return;
  }
  const SpinInProgress& s = *spin;
  so.set("spinInProgress", std::to_string(s.machine) + " " + std::to_string(s.bet) + " " + stopText(s.stops[0]) + " " +
                               stopText(s.stops[1]) + " " + stopText(s.stops[2]) + " " + std::to_string(s.win) + " " +
                               std::to_string(s.multiplier) + " " + (s.wheel ? "1" : "0") + " " +
                               std::to_string(s.row));
}

void writeWheelOwed(ProfileStore& so, const std::optional<WheelOwed>& wheel) {
  if (!wheel) {
    so.set("wheelOwed", StoreValue{});
    return;
  }
  so.set("wheelOwed",
         std::to_string(wheel->machine) + " " + std::to_string(wheel->bet) + " " + std::to_string(wheel->row));
}

SpinRecords readSpinRecords(const ProfileStore& so) {
  SpinRecords r;
  if (so.get("spinInProgress").index() != 0) {
    auto text = so.text("spinInProgress");
    r.spin = text ? parseSpin(*text) : std::nullopt;
    if (!r.spin) ++r.damaged;
  }
  if (so.get("wheelOwed").index() != 0) {
    auto text = so.text("wheelOwed");
    r.wheel = text ? parseWheel(*text) : std::nullopt;
    if (!r.wheel) ++r.damaged;
  }
  return r;
}

int setAsideDamagedSpins(ProfileStore& so) {
  const SpinRecords r = readSpinRecords(so);
  if (r.damaged == 0) return 0;
  std::string kept = so.text("spinSetAside").value_or("");
  for (const char* key : {"spinInProgress", "wheelOwed"}) {
    const bool bad = key[0] == 's' ? !r.spin : !r.wheel;
    if (!bad || so.get(key).index() == 0) continue;
    kept += (kept.empty() ? "" : ";") + std::string(key) + "=" + so.text(key).value_or("?");
    so.set(key, StoreValue{});
  }
  so.set("spinSetAside", kept);
  return r.damaged;
}

}  // namespace vm
