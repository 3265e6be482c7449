#include "platform/services/Stores.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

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
  if (openAndCheck()) return;
  close();
  // Not a store we can read: keep it for a look later, and start from the defaults.
  namespace fs = std::filesystem;
  std::string aside = path_ + ".damaged-" + stamp();
  for (int n = 2; fs::exists(aside); ++n) aside = path_ + ".damaged-" + stamp() + "-" + std::to_string(n);
  std::error_code ec;
  fs::rename(path_, aside, ec);
  if (ec) throw std::runtime_error("profile store " + path_ + " is damaged and cannot be moved aside: " + ec.message());
  for (const char* side : {"-wal", "-shm"}) {
    if (fs::exists(path_ + side)) fs::rename(path_ + side, aside + side, ec);
  }
  movedAside_ = aside;
  values_.clear();
  if (!openAndCheck()) throw std::runtime_error("cannot create the profile store " + path_);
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

bool SqliteStore::openAndCheck() {
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return false;
  sqlite3_busy_timeout(db_, 2000);
  // journal_mode answers with the mode; a file that is no database fails here already.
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
  Stmt q(db_, "SELECT key, type, value FROM profile WHERE store = ?1");
  if (!q) return false;
  sqlite3_bind_text(q.s, 1, name_.c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(q.s)) == SQLITE_ROW) {
    std::string key = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
    std::string type = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 1));
    int ct = sqlite3_column_type(q.s, 2);
    StoreValue v;
    // A value whose stored form does not match its type reads as unset.
    if (type == "number" && (ct == SQLITE_FLOAT || ct == SQLITE_INTEGER))
      v = sqlite3_column_double(q.s, 2);
    else if (type == "bool" && ct == SQLITE_INTEGER)
      v = sqlite3_column_int(q.s, 2) != 0;
    else if (type == "text" && ct == SQLITE_TEXT)
      v = std::string(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 2)));
    else if (type == "date" && ct == SQLITE_TEXT) {
      if (auto d = DateTime::parseIso(reinterpret_cast<const char*>(sqlite3_column_text(q.s, 2)))) v = *d;
    }
    if (!std::holds_alternative<std::monostate>(v)) values_[key] = v;
  }
  return rc == SQLITE_DONE;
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
  if (dirty_.empty() || !db_) return;
  if (!exec(db_, "BEGIN IMMEDIATE")) throw std::runtime_error("profile store: cannot begin a write");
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
    exec(db_, "ROLLBACK");
    throw std::runtime_error(std::string("profile store: write failed: ") + sqlite3_errmsg(db_));
  }
  dirty_.clear();
}

}  // namespace vm
