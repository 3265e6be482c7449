#pragma once
// Two implementations of the profile store: in memory (tests, the scenario runner) and SQLite on
// disk (the real game). The SQLite file is one table of typed values in WAL mode; every flush is one
// transaction, so a crash at any moment leaves either the old or the new values.
#include <map>
#include <string>

#include "platform/services/Services.h"

struct sqlite3;

namespace vm {

class MemoryStore : public ProfileStore {
 public:
  StoreValue get(const std::string& key) const override;
  void set(const std::string& key, const StoreValue& v) override;
  void flush() override { ++flushes; }
  StoreNotice notice() const override { return reported; }
  int flushes = 0;
  StoreNotice reported;  // what a store on a device would report (set by tests)
  const std::map<std::string, StoreValue>& values() const { return values_; }

 private:
  std::map<std::string, StoreValue> values_;
};

class SqliteStore : public ProfileStore {
 public:
  // Opens (or creates) the store at path. A file that is not a readable store is moved aside as
  // "<path>.damaged-<YYYYMMDD-HHMMSS>" and a fresh store is started; movedAside() then names it.
  SqliteStore(const std::string& path, const std::string& storeName = "myScoresObject");
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  StoreValue get(const std::string& key) const override;
  void set(const std::string& key, const StoreValue& v) override;
  void flush() override;
  const std::string& movedAside() const { return movedAside_; }

 private:
  bool openAndCheck();
  void close();
  std::string path_, name_, movedAside_;
  sqlite3* db_ = nullptr;
  std::map<std::string, StoreValue> values_;
  std::map<std::string, StoreValue> dirty_;  // monostate marks a key to delete
};

}  // namespace vm
