#include "platform/desktop/SqliteStore.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

namespace vm::desktop {

namespace {

struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s); }
  explicit operator bool() const { return s != nullptr; }
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string stamp() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, const std::string& storeName) : path_(path), name_(storeName) {
  namespace fs = std::filesystem;
  if (openWritable()) return;
  close();
  values_.clear();
  skippedRows_ = 0;
  if (openReadOnly()) {
    // Readable but not writable: the player's progress is all there, it just cannot grow on disk.
    readOnly_ = true;
    log("cannot be written; this run plays from memory");
    close();
    return;
  }
  close();
  values_.clear();
  skippedRows_ = 0;
  std::error_code ec;
  if (!fs::exists(path_, ec)) {
    readOnly_ = true;  // nowhere to create it
    log("cannot be created; this run plays from memory");
    return;
  }
  // Not a store we can read: keep it for a look later, and start from the defaults.
  std::string aside = path_ + ".damaged-" + stamp();
  for (int n = 2; fs::exists(aside); ++n) aside = path_ + ".damaged-" + stamp() + "-" + std::to_string(n);
  fs::rename(path_, aside, ec);
  if (ec) {
    readOnly_ = true;
    log("cannot be read nor moved aside (" + ec.message() + "); this run plays from memory");
    return;
  }
  for (const char* side : {"-wal", "-shm"}) {
    if (fs::exists(path_ + side)) fs::rename(path_ + side, aside + side, ec);
  }
  movedAside_ = aside;
  log("cannot be read; kept as " + aside);
  if (!openWritable()) {
    close();
    values_.clear();
    readOnly_ = true;
    log("cannot be created; this run plays from memory");
  }
}

SqliteStore::~SqliteStore() {
  try {
    flush();
  } catch (...) {
  }
  close();
}

void SqliteStore::close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteStore::log(const std::string& what) const { std::clog << "profile store " << path_ << ": " << what << "\n"; }

bool SqliteStore::openWritable() {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return false;
  // A file we may not write opens all the same, read-only.
  if (sqlite3_db_readonly(db_, "main") != 0) return false;
  sqlite3_busy_timeout(db_, 2000);
  // journal_mode answers with the mode; a file that is no database fails here already, and so does
  // a folder that will not take the write-ahead log.
  if (!exec(db_, "PRAGMA journal_mode=WAL") || !exec(db_, "PRAGMA synchronous=NORMAL")) return false;
  {
    Stmt check(db_, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.s) != SQLITE_ROW) return false;
    auto res = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
    if (!res || std::string(res) != "ok") return false;
  }
  if (!exec(db_,
            "CREATE TABLE IF NOT EXISTS profile (store TEXT NOT NULL, key TEXT NOT NULL, type TEXT NOT NULL, "
            "value, PRIMARY KEY (store, key))"))
    return false;
  if (!readRows()) return false;
  // The first flush must not find out that nothing can be written: take the write lock once.
  if (!exec(db_, "BEGIN IMMEDIATE")) return false;
  return exec(db_, "ROLLBACK");
}

bool SqliteStore::openReadOnly() {
  // A URI names the file so that SQLite can be told not to write at all. Read-only first; then
  // "immutable", for a store in write-ahead-log mode in a folder where not even the log's index
  // can be made.
  std::string uri = "file:";
  for (unsigned char c : path_) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
    close();
    values_.clear();
    skippedRows_ = 0;
    const std::string name = uri + query;
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) continue;
    Stmt check(db_, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.s) != SQLITE_ROW) continue;
    auto res = reinterpret_cast<const char*>(sqlite3_column_text(check.s, 0));
    if (res && std::string(res) == "ok" && readRows()) return true;
  }
  return false;
}

bool SqliteStore::readRows() {
  Stmt q(db_, "SELECT key, type, value FROM profile WHERE store = ?1");
  if (!q) return false;
  sqlite3_bind_text(q.s, 1, name_.c_str(), -1, SQLITE_TRANSIENT);
  auto text = [&q](int col) -> std::optional<std::string> {
    auto t = reinterpret_cast<const char*>(sqlite3_column_text(q.s, col));
    if (!t) return std::nullopt;
    return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(q.s, col)));
  };
  int rc;
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    const auto key = text(0), type = text(1);
    const int ct = sqlite3_column_type(q.s, 2);
    StoreValue v;
    if (key && type) {
      if (*type == "number" && ct == SQLITE_INTEGER) {
        v = static_cast<std::int64_t>(sqlite3_column_int64(q.s, 2));
      } else if (*type == "number" && ct == SQLITE_FLOAT) {
        v = sqlite3_column_double(q.s, 2);
      } else if (*type == "bool" && ct == SQLITE_INTEGER) {
        v = sqlite3_column_int(q.s, 2) != 0;
      } else if (*type == "text" && ct == SQLITE_TEXT) {
        if (auto t = text(2)) v = *t;
      } else if (*type == "date" && ct == SQLITE_TEXT) {
        if (auto t = text(2))
          if (auto d = DateTime::parseIso(*t)) v = *d;
      }
    }
    if (std::holds_alternative<std::monostate>(v)) {
      // The rest of the profile is still good: this one key reads as unset.
      ++skippedRows_;
      log("skipped a row that cannot be read (key " + key.value_or("NULL") + ", type " + type.value_or("NULL") + ")");
      continue;
    }
    values_[*key] = v;
  }
  return rc == SQLITE_DONE;
}

std::vector<std::string> SqliteStore::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

StoreValue SqliteStore::get(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? StoreValue{} : it->second;
}

void SqliteStore::set(const std::string& key, const StoreValue& v) {
  if (std::holds_alternative<std::monostate>(v))
    values_.erase(key);
  else
    values_[key] = v;
  dirty_[key] = v;
}

void SqliteStore::flush() {
  if (readOnly_ || !db_) dirty_.clear();  // the values stay in memory, where play reads them
  if (dirty_.empty()) return;
  if (!exec(db_, "BEGIN IMMEDIATE")) {
    readOnly_ = true;
    dirty_.clear();
    log(std::string("cannot write (") + sqlite3_errmsg(db_) + "); this run goes on from memory");
    return;
  }
  Stmt put(db_, "INSERT OR REPLACE INTO profile (store, key, type, value) VALUES (?1, ?2, ?3, ?4)");
  Stmt del(db_, "DELETE FROM profile WHERE store = ?1 AND key = ?2");
  bool ok = put && del;
  for (const auto& [key, v] : dirty_) {
    if (!ok) break;
    sqlite3_stmt* s = std::holds_alternative<std::monostate>(v) ? del.s : put.s;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    sqlite3_bind_text(s, 1, name_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    if (auto d = std::get_if<double>(&v)) {
      sqlite3_bind_text(s, 3, "number", -1, SQLITE_STATIC);
      sqlite3_bind_double(s, 4, *d);
    } else if (auto i = std::get_if<std::int64_t>(&v)) {
      sqlite3_bind_text(s, 3, "number", -1, SQLITE_STATIC);
      sqlite3_bind_int64(s, 4, *i);
    } else if (auto b = std::get_if<bool>(&v)) {
      sqlite3_bind_text(s, 3, "bool", -1, SQLITE_STATIC);
      sqlite3_bind_int(s, 4, *b ? 1 : 0);
    } else if (auto t = std::get_if<std::string>(&v)) {
      sqlite3_bind_text(s, 3, "text", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 4, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else if (auto dt = std::get_if<DateTime>(&v)) {
      sqlite3_bind_text(s, 3, "date", -1, SQLITE_STATIC);
      std::string iso = dt->iso();
      sqlite3_bind_text(s, 4, iso.c_str(), -1, SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(s) == SQLITE_DONE;
  }
  if (!ok || !exec(db_, "COMMIT")) {
    const std::string why = sqlite3_errmsg(db_);  // before the rollback answers "not an error"
    exec(db_, "ROLLBACK");
    readOnly_ = true;
    log("cannot write (" + why + "); this run goes on from memory");
  }
  dirty_.clear();
}

}  // namespace vm::desktop
