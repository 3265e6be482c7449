/*
 * Reads the stored balance, 0 when unset, and writes it formatted into a screen's text field if
 * both exist.
 */
#include "shell/ShellContext.h"

#include "machine/Format.h"
#include "platform/Credits.h"

namespace vm {

std::int64_t ShellContext::balance() const { return profile().credits("balance").value_or(0); }

void ShellContext::showBalance(const DisplayPtr& screen, const std::string& path) const {
  if (!screen) return;
  if (auto t = screen->childAs<TextField>(path)) t->text = formatNumber(balance());
}

}  // namespace vm
