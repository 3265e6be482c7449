/*
 * Picks the storage engine from the URL's prefix and hashes device keys for storage.
 */
#include "storage.h"

#include "alias.h"

namespace vm::scores {

std::unique_ptr<Storage> openStorage(const std::string& url, const StorageOptions& options) {
  if (url.rfind("sqlite:", 0) == 0) {
    // "sqlite:a.db" leaves "a.db".
    std::string path = url.substr(7);
    if (path.empty()) throw StorageError("--db sqlite:PATH needs a path");
    return openSqlite(path, options);
  }
  // Passed on whole, since libpq parses the URL itself.
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return openPostgres(url);
  throw StorageError("--db must be sqlite:PATH or postgresql://...");
}

// Changing the prefix would make stored hashes mismatch, so known devices' posts would be refused.
std::string hashDeviceKey(std::string_view key) { return sha256Hex("velmora-device-key:v1:", key); }

}  // namespace vm::scores
