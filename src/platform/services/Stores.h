#pragma once
// Two implementations of the profile store: in memory (tests, the scenario runner) and SQLite on
// disk (the real game). The SQLite file is one table of typed values in WAL mode; every flush is one
// transaction, so a crash at any moment leaves either the old or the new values. Date-times are
// ISO text; one on a whole second (all the game stores) is written exactly as earlier builds did.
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
  // Opens (or creates) the store at path.
  // - A store that can be read but not written (a read-only file or folder) is read, and play goes
  //   on from memory: nothing is written and notice().readOnly says so. Such a file is never
  //   called damaged nor moved.
  // - A file that is not a readable store is moved aside as "<path>.damaged-<YYYYMMDD-HHMMSS>" and
  //   a fresh store is started; notice().movedAside names the copy. When it cannot be moved, play
  //   starts afresh from memory (readOnly).
  // - A row that cannot be read (a NULL key or type, a value unlike its type) is skipped and logged.
  SqliteStore(const std::string& path, const std::string& storeName = "myScoresObject");
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  StoreValue get(const std::string& key) const override;
  void set(const std::string& key, const StoreValue& v) override;
  // A write that fails (the disk turned read-only, the file was taken away) does not end the game:
  // the store goes on from memory as if it had opened read-only.
  void flush() override;
  StoreNotice notice() const override { return StoreNotice{movedAside_, readOnly_}; }
  const std::string& movedAside() const { return movedAside_; }
  int skippedRows() const { return skippedRows_; }

 private:
  bool openWritable();
  bool openReadOnly();
  bool readRows();
  void close();
  void log(const std::string& what) const;
  std::string path_, name_, movedAside_;
  sqlite3* db_ = nullptr;
  bool readOnly_ = false;
  int skippedRows_ = 0;
  std::map<std::string, StoreValue> values_;
  std::map<std::string, StoreValue> dirty_;  // monostate marks a key to delete
};

}  // namespace vm
