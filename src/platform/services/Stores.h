#pragma once
// The profile store that keeps its values in memory: tests, the scenario runner, scripted desktop
// runs. A front end's store on disk lives with that front end (the desktop's SQLite file is in
// platform/desktop), so the core builds without any storage library.
#include <map>
#include <string>

#include "platform/services/Services.h"

namespace vm {

class MemoryStore : public ProfileStore {
 public:
  StoreValue get(const std::string& key) const override;
  void set(const std::string& key, const StoreValue& v) override;
  std::vector<std::string> keys() const override;
  void flush() override { ++flushes; }
  StoreNotice notice() const override { return reported; }
  int flushes = 0;
  StoreNotice reported;  // what a store on a device would report (set by tests)
  const std::map<std::string, StoreValue>& values() const { return values_; }

 private:
  std::map<std::string, StoreValue> values_;
};

}  // namespace vm
