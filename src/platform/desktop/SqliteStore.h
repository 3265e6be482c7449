#pragma once
// The desktop's profile store: an SQLite file of one table of typed values in WAL mode. Every flush
// is one transaction, so a crash at any moment leaves either the old or the new values. Date-times
// are ISO text; one on a whole second (all the game stores) is written exactly as earlier builds
// did. It sits in a library of its own (velmora_sqlite_store), so that the headless build tests it
// without SDL while the core stays free of SQLite.
#include <map>
#include <string>

#include "platform/services/Services.h"

struct sqlite3;

namespace vm::desktop {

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
  std::vector<std::string> keys() const override;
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

}  // namespace vm::desktop
