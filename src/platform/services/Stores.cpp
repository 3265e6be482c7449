/*
 * Keeps profile values in an ordered map: storing a monostate erases the key, and reading a key
 * that is absent gives a default StoreValue without adding it.
 */
#include "platform/services/Stores.h"

namespace vm {

std::vector<std::string> MemoryStore::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

StoreValue MemoryStore::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? StoreValue{} : it->second;
}

void MemoryStore::set(const std::string& key, const StoreValue& v) {
  if (std::holds_alternative<std::monostate>(v))
    values_.erase(key);
  else
    values_[key] = v;
}

}  // namespace vm
