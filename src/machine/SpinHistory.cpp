/*
 * Keeps a record of spins as two strings in the profile store, one of recent rows and one of
 * all-time totals, beside a session tally held in memory. A spin starts as a row with its bet, and
 * later calls carrying its id fill in the win, the wheel prize and the card game. Changes edit the
 * parsed cache through current() and end in write(), which stores both strings. Reads parse again
 * only when the stored values differ from the cached ones, and a single bad field makes the whole
 * record unreadable.
 */
#include "machine/SpinHistory.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "catalogue/machines.h"
#include "platform/Credits.h"

namespace vm {

// [SECTIONS]
//   Stored form
//   The record
//   Reading it

// ---- Stored form --------------------------------------------------------------------------------

namespace {

constexpr const char* kRowsKey = "spinHistory";
constexpr const char* kTotalsKey = "spinTotals";

// Whole numbers only, in full: a stop is kept as its count of half steps, so nothing is lost to a
// decimal form and every field reads back exactly (no floating-point parse, which not every
// standard library offers).
bool number(const std::string& s, std::int64_t& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  // The number has to use up the whole text: "12x" stops early, an empty field parses nothing and
  // a value beyond 64 bits sets ec, so all three fail.
  return ec == std::errc{} && p == end && !s.empty();
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  // getline gives no last empty field, so "a,b," would count as two; adding it keeps the field
  // counts that the parsers check exact.
  if (!s.empty() && s.back() == sep) out.emplace_back();
  return out;
}

std::string halfSteps(double stop) { return std::to_string(std::llround(stop * 2)); }

// Writes the twelve fields in the order parseRow reads them by position. A dash stands for stops
// or a wheel prize that the spin does not have yet.
std::string rowText(const SpinRecord& r) {
  std::string s = std::to_string(r.id) + "," + std::to_string(r.time.ms) + "," + std::to_string(r.machine);
  for (int i = 0; i < 3; ++i) s += "," + (r.stops ? halfSteps((*r.stops)[static_cast<std::size_t>(i)]) : "-");
  s += "," + std::to_string(r.bet) + "," + std::to_string(r.win) + "," + std::to_string(r.multiplier);
  s += "," + (r.wheelPrize ? std::to_string(*r.wheelPrize) : "-");
  s += std::string(",") + (r.card == CardOutcome::won ? "w" : r.card == CardOutcome::lost ? "l" : "n");
  s += "," + std::to_string(r.cardStake);
  return s;
}

std::optional<SpinRecord> parseRow(const std::string& text) {
  const std::vector<std::string> f = split(text, ',');
  if (f.size() != 12) return std::nullopt;
  SpinRecord r;
  std::int64_t id = 0, machine = 0;
  // The id is held to 2000000000 while still 64 bits wide, so the narrowing to int below cannot
  // change it.
  if (!number(f[0], id) || id <= 0 || id > 2000000000 || !number(f[1], r.time.ms) || !number(f[2], machine) ||
      !catalogue::machineByNumber(static_cast<int>(machine)))
    return std::nullopt;
  r.id = static_cast<int>(id);
  r.machine = static_cast<int>(machine);
  // Stops are all there or all missing: one number among dashes enters this branch, and the first
  // dash then fails to parse.
  if (f[3] != "-" || f[4] != "-" || f[5] != "-") {
    std::array<double, 3> stops{};
    for (std::size_t i = 0; i < 3; ++i) {
      std::int64_t h = 0;
      if (!number(f[3 + i], h) || h < 0 || h > 1000) return std::nullopt;
      stops[i] = static_cast<double>(h) / 2;
    }
    r.stops = stops;
  }
  if (!number(f[6], r.bet) || r.bet < 0 || !number(f[7], r.win) || r.win < 0 || !number(f[8], r.multiplier) ||
      r.multiplier < 1)
    return std::nullopt;
  if (f[9] != "-") {
    std::int64_t prize = 0;
    if (!number(f[9], prize) || prize < 0) return std::nullopt;
    r.wheelPrize = prize;
  }
  if (f[10] == "w")
    r.card = CardOutcome::won;
  else if (f[10] == "l")
    r.card = CardOutcome::lost;
  else if (f[10] != "n")
    return std::nullopt;
  if (!number(f[11], r.cardStake) || r.cardStake < 0) return std::nullopt;
  return r;
}

// The next id leads and eleven totals follow. parse tells them apart by position alone, so a new
// order here would give stored numbers the wrong meaning.
std::string totalsText(const SpinTotals& t, int next) {
  std::string s = std::to_string(next);
  for (std::int64_t v : {t.spins, t.staked, t.won, t.biggestWin, t.wheels, t.cardsWon, t.cardsLost, t.hourly, t.gifts,
                         t.levelRewards, t.starts})
    s += ":" + std::to_string(v);
  return s;
}

void addSpin(SpinTotals& t, std::int64_t bet) {
  t.spins = addCredits(t.spins, 1);
  t.staked = addCredits(t.staked, bet);
}

// The biggest win is that of a single payment: a spin that pays 50 on the reels and 200 on the
// wheel counts as 200, not 250.
void addWin(SpinTotals& t, std::int64_t win) {
  t.won = addCredits(t.won, win);
  t.biggestWin = std::max(t.biggestWin, win);
}

}  // namespace

// ---- The record ---------------------------------------------------------------------------------

SpinHistory::SpinHistory(ProfileStore& so, const WallClock& clock) : so_(so), clock_(clock) {
  if (const Stored* s = read()) {
    // Ids from here on are handed out in this run; lower ones belong to rows of earlier runs.
    firstIdOfRun_ = s->next;
    return;
  }
  // An empty store parses as an empty record, so this point is reached only when stored values
  // failed to parse. An empty record replaces them at once.
  foundDamaged_ = true;
  current();
  write();
}

// Comparing both stored values with the ones last parsed picks up a change made to the store from
// elsewhere. A failed parse is remembered too, so damaged text is not parsed again on each read.
// The pointer leads into the cache, whose contents the next reparse or change replaces.
const SpinHistory::Stored* SpinHistory::read() const {
  StoreValue rows = so_.get(kRowsKey), totals = so_.get(kTotalsKey);
  if (!cached_ || rows != cachedRows_ || totals != cachedTotals_) {
    std::optional<Stored> s = parse(rows, totals);
    cacheReadable_ = s.has_value();
    cache_ = s ? std::move(*s) : Stored{};
    cachedRows_ = std::move(rows);
    cachedTotals_ = std::move(totals);
    cached_ = true;
  }
  return cacheReadable_ ? &cache_ : nullptr;
}

// The record to edit, empty when the stored one is unreadable. The cached values still match the
// store until write() runs, so a second call before that returns the same record with its edits,
// as cardCredits needs.
SpinHistory::Stored& SpinHistory::current() {
  if (!read()) {
    cache_ = Stored{};
    cacheReadable_ = true;
  }
  return cache_;
}

void SpinHistory::write() {
  std::string rows;
  for (const std::string& t : cache_.texts) rows += (rows.empty() ? "" : ";") + t;
  so_.set(kRowsKey, rows);
  so_.set(kTotalsKey, totalsText(cache_.totals, cache_.next));
  // Reading back what was just set makes the next read() find equal values and keep the cache
  // instead of parsing it again.
  cachedRows_ = so_.get(kRowsKey);
  cachedTotals_ = so_.get(kTotalsKey);
  cached_ = true;
}

std::optional<SpinHistory::Stored> SpinHistory::parse(const StoreValue& rows, const StoreValue& totals) {
  Stored s;
  const bool rowsSet = !std::holds_alternative<std::monostate>(rows);
  const bool totalsSet = !std::holds_alternative<std::monostate>(totals);
  if (!rowsSet && !totalsSet) return s;  // nothing on record yet
  const std::string* rowsText = std::get_if<std::string>(&rows);
  const std::string* totalsText = std::get_if<std::string>(&totals);
  // Rows without totals, totals without rows, or a value that is not a string all count as damage.
  if (!rowsText || !totalsText) return std::nullopt;
  if (!rowsText->empty())
    for (const std::string& row : split(*rowsText, ';')) {
      std::optional<SpinRecord> r = parseRow(row);
      if (!r) return std::nullopt;
      s.rows.push_back(*r);
      // The text is kept beside its row at the same index, so write() only joins texts and a
      // change encodes again just the row it touched.
      s.texts.push_back(row);
    }
  if (s.rows.size() > kRows) return std::nullopt;
  // Totals of earlier builds end after the card games; those from outside play then start at 0.
  const std::vector<std::string> f = split(*totalsText, ':');
  std::int64_t v[12] = {};
  if (f.size() != 8 && f.size() != 12) return std::nullopt;
  // Index 3 is the total won, which cardCredits can lower with a negative amount.
  for (std::size_t i = 0; i < f.size(); ++i)
    if (!number(f[i], v[i]) || (v[i] < 0 && i != 3)) return std::nullopt;  // only what was won goes below 0
  if (v[0] < 1 || v[0] > 2000000000) return std::nullopt;
  s.next = static_cast<int>(v[0]);
  // The values fill the members by position, so SpinTotals has to declare them in the order
  // totalsText writes them.
  s.totals = SpinTotals{v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
  // Ids only grow: a row at or past the next id was not written by us.
  for (const SpinRecord& r : s.rows)
    if (r.id >= s.next) return std::nullopt;
  return s;
}

int SpinHistory::spinStarted(int machine, std::int64_t bet) {
  Stored& s = current();
  // The totals stay; only the rows and the numbering start again.
  if (s.next >= 2000000000) {  // ids start over, and with them the rows, which would read as not ours
    s.rows.clear();
    s.texts.clear();
    s.next = 1;
    firstIdOfRun_ = 1;
  }
  SpinRecord r;
  r.id = s.next++;
  r.time = clock_.now();
  r.machine = machine;
  r.bet = bet;
  s.rows.push_back(r);
  s.texts.push_back(rowText(r));
  // Drops the oldest from the front. Both vectors lose the same entries, or texts would no longer
  // line up with rows.
  if (s.rows.size() > kRows) {
    s.rows.erase(s.rows.begin(), s.rows.end() - kRows);
    s.texts.erase(s.texts.begin(), s.texts.end() - kRows);
  }
  // The bet counts as staked from the start, so a spin that is never paid still shows in the
  // totals.
  addSpin(s.totals, bet);
  addSpin(session_, bet);
  write();
  return r.id;
}

// Runs f twice, first on the spin's row with the all-time totals, then on a throwaway record with
// the session's. So f has to assign the record's fields rather than add to them, and adds only to
// the totals. When the row has already been trimmed away, both runs use the throwaway record and
// the totals still count. An id of 0 or less changes nothing.
template <class F>
void SpinHistory::change(int id, F&& f) {
  if (id <= 0) return;
  Stored& s = current();
  SpinRecord dropped;
  auto it = std::find_if(s.rows.begin(), s.rows.end(), [id](const SpinRecord& r) { return r.id == id; });
  f(it == s.rows.end() ? dropped : *it, s.totals);
  if (it != s.rows.end()) s.texts[static_cast<std::size_t>(it - s.rows.begin())] = rowText(*it);
  f(dropped, session_);
  write();
}

void SpinHistory::spinPaid(int id, const std::array<double, 3>& stops, std::int64_t win, std::int64_t multiplier) {
  change(id, [&](SpinRecord& r, SpinTotals& t) {
    r.stops = stops;
    // parseRow refuses a negative win or a multiplier below 1, and one such row would make the
    // whole record unreadable, so both are raised to their limits before they are stored.
    r.win = std::max<std::int64_t>(win, 0);
    r.multiplier = std::max<std::int64_t>(multiplier, 1);
    addWin(t, r.win);
  });
}

void SpinHistory::wheelPaid(int id, std::int64_t prize) {
  change(id, [&](SpinRecord& r, SpinTotals& t) {
    r.wheelPrize = std::max<std::int64_t>(prize, 0);
    t.wheels = addCredits(t.wheels, 1);
    addWin(t, *r.wheelPrize);
  });
}

// Notes the result and the stake but moves no credits; those come through cardCredits. A second
// game on the same spin overwrites the first in its row, while the totals count both.
void SpinHistory::cardGame(int id, std::int64_t stake, bool won) {
  change(id, [&](SpinRecord& r, SpinTotals& t) {
    r.card = won ? CardOutcome::won : CardOutcome::lost;
    r.cardStake = std::max<std::int64_t>(stake, 0);
    (won ? t.cardsWon : t.cardsLost) += 1;
  });
}

// The amount may be negative: -40 lowers the total won by 40. The biggest win is left as it is,
// and no row changes.
void SpinHistory::cardCredits(std::int64_t amount) {
  if (amount == 0) return;
  current().totals.won = addCredits(current().totals.won, amount);
  session_.won = addCredits(session_.won, amount);
  write();
}

void SpinHistory::credited(Outside what, std::int64_t amount) {
  if (amount == 0) return;
  // Applied to the all-time and the session totals alike. These credits stay out of the total won,
  // so play and outside income can be told apart.
  auto add = [&](SpinTotals& t) {
    std::int64_t& total = what == Outside::hourly        ? t.hourly
                          : what == Outside::gift        ? t.gifts
                          : what == Outside::levelReward ? t.levelRewards
                                                         : t.starts;
    total = addCredits(total, amount);
  };
  add(current().totals);
  add(session_);
  write();
}

// With 100 staked, 80 won and 50 from the hourly credits, the change is -20 + 50 = 30. The biggest
// win is left out because the total won already holds it.
std::int64_t SpinTotals::balanceChange() const {
  std::int64_t c = subCredits(won, staked);
  for (std::int64_t v : {hourly, gifts, levelRewards, starts}) c = addCredits(c, v);
  return c;
}

// An unreadable record reads as no rows here and is left in the store; it is replaced only when
// something is next recorded.
std::vector<SpinRecord> SpinHistory::rows() const {
  const Stored* s = read();
  return s ? s->rows : std::vector<SpinRecord>{};
}

SpinTotals SpinHistory::allTime() const {
  const Stored* s = read();
  return s ? s->totals : SpinTotals{};
}

// ---- Reading it ---------------------------------------------------------------------------------

std::string recordText(const SpinRecord& r) {
  const catalogue::MachineTable* m = catalogue::machineByNumber(r.machine);
  std::string s = m ? m->className : "?";
  s += " ";
  // A row has no stops until spinPaid sets them, so a spin cut short before its payout stays
  // "spinning".
  if (r.stops)
    s += shortestDecimal((*r.stops)[0]) + "," + shortestDecimal((*r.stops)[1]) + "," + shortestDecimal((*r.stops)[2]);
  else
    s += "spinning";
  s += " bet " + std::to_string(r.bet) + " win " + std::to_string(r.win);
  if (r.multiplier > 1) s += " x" + std::to_string(r.multiplier);
  if (r.wheelPrize) s += " wheel " + std::to_string(*r.wheelPrize);
  if (r.card != CardOutcome::none)
    s += std::string(" cards ") + (r.card == CardOutcome::won ? "won " : "lost ") + std::to_string(r.cardStake);
  return s;
}

void SpinHistory::inspect(Fields& f) const {
  f.computed("historyRows", [&] { return std::to_string(rows().size()); });
  f.computed("historyNewest", [&] {
    // Rows run from oldest to newest, since spinStarted adds at the back and trims from the front.
    const auto all = rows();
    return all.empty() ? std::string("unset") : recordText(all.back());
  });
  f.computed("historyOldest", [&] {
    const auto all = rows();
    return all.empty() ? std::string("unset") : recordText(all.front());
  });
  f.computed("historyNewestTime", [&] {
    const auto all = rows();
    return all.empty() ? std::string("unset") : all.back().time.iso();
  });
  f("historyFoundDamaged", foundDamaged_);
  // Names and totals are paired by position, so both name lists below have to keep this order.
  auto totals = [&f](const char* const names[11], const SpinTotals& t) {
    f(names[0], t.spins)(names[1], t.staked)(names[2], t.won)(names[3], t.biggestWin)(names[4], t.wheels);
    f(names[5], t.cardsWon)(names[6], t.cardsLost)(names[7], t.hourly)(names[8], t.gifts);
    f(names[9], t.levelRewards)(names[10], t.starts);
  };
  static const char* const sessionNames[11] = {
      "sessionSpins",     "sessionStaked", "sessionWon",   "sessionBiggestWin",   "sessionWheels", "sessionCardsWon",
      "sessionCardsLost", "sessionHourly", "sessionGifts", "sessionLevelRewards", "sessionStarts"};
  static const char* const allTimeNames[11] = {
      "allTimeSpins",     "allTimeStaked", "allTimeWon",   "allTimeBiggestWin",   "allTimeWheels", "allTimeCardsWon",
      "allTimeCardsLost", "allTimeHourly", "allTimeGifts", "allTimeLevelRewards", "allTimeStarts"};
  totals(sessionNames, session_);
  totals(allTimeNames, allTime());
}

}  // namespace vm
