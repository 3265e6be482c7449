/*
 * Keeps the balance's running account and the list of credits still due, both as values in the
 * profile store. Nothing is cached: each call reads the stored text afresh, and a change to the
 * list rewrites it whole through writeDue(). Since read() sorts entries into good and damaged and
 * only good ones are written back, setAsideDamaged() has to run before the first owe() or setDue()
 * if damaged text is to be kept. Nothing here flushes, so the caller decides which changes are
 * saved together.
 */
#include "machine/Ledger.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/Credits.h"

namespace vm {

namespace {
std::int64_t stored(const ProfileStore& so, const char* key) { return so.credits(key).value_or(0); }

// A kind not listed here is refused on reading, so a new kind given to owe() must be added here
// too.
bool knownKind(const std::string& kind) {
  static const char* const kinds[] = {"spin", "wheelPrize", "cardGame", "levelReward", "gift", "hourly"};
  return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// A whole number of digits only, within [least, most].
template <class T>
std::optional<T> digits(const std::string& s, T least, T most) {
  T v{};
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text is refused ("12x" stops before the end), and so is a number too large for T.
  if (s.empty() || err != std::errc() || end != s.data() + s.size() || v < least || v > most) return std::nullopt;
  return v;
}

// "12:500:spin:3" gives id 12, amount 500, kind spin, row 3. Without the third colon the row is 0,
// while a written row must be at least 1, matching what writeDue() produces.
std::optional<DueCredit> entry(const std::string& text) {
  const auto c1 = text.find(':');
  const auto c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
  if (c2 == std::string::npos) return std::nullopt;
  const auto c3 = text.find(':', c2 + 1);
  auto id = digits<int>(text.substr(0, c1), 1, std::numeric_limits<int>::max());
  auto amount = digits<std::int64_t>(text.substr(c1 + 1, c2 - c1 - 1), 1, kLargestCredit);
  std::string kind = text.substr(c2 + 1, c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
  auto row = c3 == std::string::npos ? std::optional<int>(0)
                                     : digits<int>(text.substr(c3 + 1), 1, std::numeric_limits<int>::max());
  if (!id || !amount || !knownKind(kind) || !row) return std::nullopt;
  return DueCredit{*id, *amount, kind, *row};
}
}  // namespace

std::int64_t Ledger::balance() const { return stored(so_, "balance"); }
std::int64_t Ledger::base() const { return stored(so_, "ledgerBase"); }
std::int64_t Ledger::in() const { return stored(so_, "ledgerIn"); }
std::int64_t Ledger::out() const { return stored(so_, "ledgerOut"); }

void Ledger::open() {
  // A stored base marks the account as open; opening it again would wipe the totals.
  if (so_.credits("ledgerBase")) return;
  so_.set("ledgerBase", balance());
  so_.set("ledgerIn", std::int64_t{0});
  so_.set("ledgerOut", std::int64_t{0});
}

void Ledger::setBalance(std::int64_t b) {
  // Taken before the new balance is stored. From 100 to 70 delta is -30, and subtracting it raises
  // out by 30.
  const std::int64_t delta = subCredits(b, balance());
  if (delta > 0) so_.set("ledgerIn", addCredits(in(), delta));
  if (delta < 0) so_.set("ledgerOut", subCredits(out(), delta));
  so_.set("balance", b);
}

Ledger::Read Ledger::read() const {
  Read r;
  std::istringstream all(so_.text("ledgerDue").value_or(""));
  std::string text;
  while (std::getline(all, text, ';')) {
    auto d = entry(text);
    // The first entry with an id wins; a later one counts as damaged.
    const bool again =
        d && std::any_of(r.good.begin(), r.good.end(), [&](const DueCredit& g) { return g.id == d->id; });
    if (d && !again)
      r.good.push_back(*d);
    else
      r.damaged.push_back(text);
  }
  return r;
}

std::vector<DueCredit> Ledger::due() const { return read().good; }

int Ledger::setAsideDamaged() {
  Read r = read();
  if (r.damaged.empty()) return 0;
  std::string kept = so_.text("ledgerSetAside").value_or("");
  for (const std::string& d : r.damaged) kept += (kept.empty() ? "" : ";") + d;
  so_.set("ledgerSetAside", kept);
  writeDue(r.good);
  return static_cast<int>(r.damaged.size());
}

void Ledger::writeDue(const std::vector<DueCredit>& due) {
  std::string text;
  for (const DueCredit& d : due)
    text += (text.empty() ? "" : ";") + std::to_string(d.id) + ":" + std::to_string(d.amount) + ":" + d.kind +
            (d.row > 0 ? ":" + std::to_string(d.row) : "");
  if (text.empty())
    so_.set("ledgerDue", StoreValue{});
  else
    so_.set("ledgerDue", text);
}

int Ledger::owe(std::int64_t amount, const std::string& kind, int row) {
  if (amount <= 0) return 0;
  std::vector<DueCredit> all = due();
  // Ids only need to differ from those still due; past the range of an int they start again at 1.
  auto inUse = [&](int id) {
    return std::any_of(all.begin(), all.end(), [id](const DueCredit& d) { return d.id == id; });
  };
  const double next = so_.number("ledgerNext").value_or(1);
  // The range is checked before the cast, as a double outside int's range has no defined
  // conversion.
  int id = next >= 1 && next < std::numeric_limits<int>::max() ? static_cast<int>(next) : 1;
  while (inUse(id)) id = id == std::numeric_limits<int>::max() ? 1 : id + 1;
  so_.set("ledgerNext", static_cast<std::int64_t>(id == std::numeric_limits<int>::max() ? 1 : id + 1));
  all.push_back({id, amount, kind, row});
  writeDue(all);
  return id;
}

void Ledger::setDue(int id, std::int64_t amount) {
  // owe() returns 0 for nothing due, so settling that id does nothing.
  if (id <= 0) return;
  std::vector<DueCredit> all = due();
  auto it = std::find_if(all.begin(), all.end(), [id](const DueCredit& d) { return d.id == id; });
  if (it == all.end()) return;
  if (amount > 0)
    it->amount = amount;
  else
    all.erase(it);
  writeDue(all);
}

}  // namespace vm
