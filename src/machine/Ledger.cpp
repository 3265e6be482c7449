#include "machine/Ledger.h"

#include <algorithm>
#include <sstream>

#include "platform/Credits.h"

namespace vm {

namespace {
std::int64_t read(const ProfileStore& so, const char* key) { return creditsFrom(so.number(key).value_or(0)); }
}  // namespace

std::int64_t Ledger::balance() const { return read(so_, "balance"); }
std::int64_t Ledger::base() const { return read(so_, "ledgerBase"); }
std::int64_t Ledger::in() const { return read(so_, "ledgerIn"); }
std::int64_t Ledger::out() const { return read(so_, "ledgerOut"); }

void Ledger::open() {
  if (so_.number("ledgerBase")) return;
  so_.set("ledgerBase", static_cast<double>(balance()));
  so_.set("ledgerIn", 0.0);
  so_.set("ledgerOut", 0.0);
}

void Ledger::setBalance(std::int64_t b) {
  const std::int64_t delta = subCredits(b, balance());
  if (delta > 0) so_.set("ledgerIn", static_cast<double>(addCredits(in(), delta)));
  if (delta < 0) so_.set("ledgerOut", static_cast<double>(subCredits(out(), delta)));
  so_.set("balance", static_cast<double>(b));
}

std::vector<DueCredit> Ledger::due() const {
  std::vector<DueCredit> out;
  std::istringstream all(so_.text("ledgerDue").value_or(""));
  std::string entry;
  while (std::getline(all, entry, ';')) {
    DueCredit d;
    std::istringstream e(entry);
    char colon1 = 0, colon2 = 0;
    // An entry that cannot be read pays nothing rather than something nobody decided.
    if (e >> d.id >> colon1 >> d.amount >> colon2 && colon1 == ':' && colon2 == ':' && std::getline(e, d.kind) &&
        d.id > 0 && d.amount > 0)
      out.push_back(d);
  }
  return out;
}

void Ledger::writeDue(const std::vector<DueCredit>& due) {
  std::string text;
  for (const DueCredit& d : due)
    text += (text.empty() ? "" : ";") + std::to_string(d.id) + ":" + std::to_string(d.amount) + ":" + d.kind;
  if (text.empty())
    so_.set("ledgerDue", StoreValue{});
  else
    so_.set("ledgerDue", text);
}

int Ledger::owe(std::int64_t amount, const std::string& kind) {
  if (amount <= 0) return 0;
  const int id = static_cast<int>(std::max<double>(1, so_.number("ledgerNext").value_or(1)));
  so_.set("ledgerNext", static_cast<double>(id + 1));
  std::vector<DueCredit> all = due();
  all.push_back({id, amount, kind});
  writeDue(all);
  return id;
}

void Ledger::setDue(int id, std::int64_t amount) {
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
