#include "platform/services/Stores.h"

namespace vm {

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
