/*
 * Turns the spins in play and the owed wheel into text under two profile keys, and back. Writing
 * or ending one spin reads the whole list, edits it by row and stores it again, so a row must
 * stand for one spin. Reading checks each field and sorts entries into good and damaged, and
 * setAsideDamagedSpins moves the damaged ones to a third key. That has to come before a single
 * spin is written or ended, because those writes carry over the good entries alone.
 */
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

// The machine must have passed knownMachine first, as the lookup's result is used directly.
// Doubling makes half steps whole: 2.5 gives 5 and passes, 2.25 gives 4.5 and is refused.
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
  // Nine words in the order spinText writes them, so the two change together; a missing,
  // non-numeric or extra word makes the entry damaged.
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

std::string spinText(const SpinInProgress& s) {
  return std::to_string(s.machine) + " " + std::to_string(s.bet) + " " + stopText(s.stops[0]) + " " +
         stopText(s.stops[1]) + " " + stopText(s.stops[2]) + " " + std::to_string(s.win) + " " +
         std::to_string(s.multiplier) + " " + (s.wheel ? "1" : "0") + " " + std::to_string(s.row);
}

// The stored spins, each as read and as it was found; a row met twice is not one play wrote.
struct StoredSpins {
  std::vector<SpinInProgress> good;
  std::vector<std::string> damaged;
};

StoredSpins storedSpins(const ProfileStore& so) {
  StoredSpins r;
  const StoreValue v = so.get("spinInProgress");
  // An unset key means no spin in play, not damage; a value that is not text counts as one damaged
  // entry, noted as "?".
  if (v.index() == 0) return r;
  const std::string* text = std::get_if<std::string>(&v);
  if (!text) {
    r.damaged.push_back("?");
    return r;
  }
  std::istringstream all(*text);
  std::string entry;
  while (std::getline(all, entry, ';')) {
    std::optional<SpinInProgress> s = parseSpin(entry);
    // For rows 7, 8, 7 the first 7 stays good and the second goes to damaged, so a lookup by row
    // has one answer.
    const bool again = s && std::any_of(r.good.begin(), r.good.end(), [&](const auto& g) { return g.row == s->row; });
    if (s && !again)
      r.good.push_back(*s);
    else
      r.damaged.push_back(entry);
  }
  return r;
}

void writeSpins(ProfileStore& so, const std::vector<SpinInProgress>& spins) {
  std::string text;
  for (const SpinInProgress& s : spins) text += (text.empty() ? "" : ";") + spinText(s);
  so.set("spinInProgress", text.empty() ? StoreValue{} : StoreValue{text});
}

}  // namespace

// The pointer looks into spins, so it holds only until that vector changes or the SpinRecords
// goes.
const SpinInProgress* SpinRecords::spin(int row) const {
  auto it = std::find_if(spins.begin(), spins.end(), [row](const SpinInProgress& s) { return s.row == row; });
  return it == spins.end() ? nullptr : &*it;
}

void writeSpinInProgress(ProfileStore& so, const SpinInProgress& spin) {
  std::vector<SpinInProgress> spins = storedSpins(so).good;
  auto it = std::find_if(spins.begin(), spins.end(), [&](const SpinInProgress& s) { return s.row == spin.row; });
  // Replacing in place keeps the oldest-first order; a new row goes to the end.
  if (it != spins.end())
    *it = spin;
  else
    spins.push_back(spin);
  writeSpins(so, spins);
}

void endSpinInProgress(ProfileStore& so, int row) {
  std::vector<SpinInProgress> spins = storedSpins(so).good;
  std::erase_if(spins, [row](const SpinInProgress& s) { return s.row == row; });
  writeSpins(so, spins);
}

void endAllSpinsInProgress(ProfileStore& so) { so.set("spinInProgress", StoreValue{}); }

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
  StoredSpins spins = storedSpins(so);
  r.spins = std::move(spins.good);
  r.damaged = static_cast<int>(spins.damaged.size());
  // Unset is tested apart, so that owing no wheel is not counted as a damaged record.
  if (so.get("wheelOwed").index() != 0) {
    auto text = so.text("wheelOwed");
    r.wheel = text ? parseWheel(*text) : std::nullopt;
    if (!r.wheel) ++r.damaged;
  }
  return r;
}

int setAsideDamagedSpins(ProfileStore& so) {
  // Both reads come before any write, so the count returned and the entries moved describe the
  // same stored state.
  const StoredSpins spins = storedSpins(so);
  const SpinRecords r = readSpinRecords(so);
  if (r.damaged == 0) return 0;
  // Entries set aside earlier stay, and new ones follow after a ';' with their key in front, as in
  // "spinInProgress=x;wheelOwed=y".
  std::string kept = so.text("spinSetAside").value_or("");
  auto keep = [&kept](const std::string& what) { kept += (kept.empty() ? "" : ";") + what; };
  if (!spins.damaged.empty()) {
    for (const std::string& d : spins.damaged) keep("spinInProgress=" + d);
    writeSpins(so, spins.good);
  }
  if (!r.wheel && so.get("wheelOwed").index() != 0) {
    keep("wheelOwed=" + so.text("wheelOwed").value_or("?"));
    so.set("wheelOwed", StoreValue{});
  }
  so.set("spinSetAside", kept);
  return r.damaged;
}

}  // namespace vm
