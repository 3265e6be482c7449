// velmora-scores: the score server of the game. See --help.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "log.h"
#include "options.h"
#include "server.h"
#include "storage.h"

namespace {

// velmora-scores backup [--db sqlite:FILE] DEST
int backup(const std::vector<std::string>& args) {
  using namespace vm::scores;
  // The environment gives the starting value and --db replaces it.
  const char* fromEnv = std::getenv("VELMORA_SCORES_DB");
  std::string db = fromEnv ? fromEnv : "";
  std::string dest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A --db without a value fails this test and the next one, which refuses leading dashes, and
    // so ends in the usage message, as does a second DEST.
    if (args[i] == "--db" && i + 1 < args.size()) {
      db = args[++i];
    } else if (dest.empty() && args[i].rfind("--", 0) != 0) {
      dest = args[i];
    } else {
      log::error("usage: velmora-scores backup --db sqlite:FILE DEST");
      return 2;
    }
  }
  // rfind(prefix, 0) looks at position 0 only, so it tests how the text begins.
  if (dest.empty() || db.rfind("sqlite:", 0) != 0) {
    log::error(db.rfind("postgres", 0) == 0 ? "back up PostgreSQL with pg_dump"
                                            : "usage: velmora-scores backup --db sqlite:FILE DEST");
    return 2;
  }
  try {
    // Drops the 7 characters of "sqlite:" and leaves the path.
    std::int64_t players = backupSqlite(db.substr(7), dest);
    std::printf("backed up %lld players to %s\n", static_cast<long long>(players), dest.c_str());
    return 0;
  } catch (const StorageError& e) {
    log::error(std::string("backup failed: ") + e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vm::scores;
  // Has to come before parseOptions, which would refuse "backup" as an unknown option.
  if (argc > 1 && std::string(argv[1]) == "backup") return backup(std::vector<std::string>(argv + 2, argv + argc));
  std::vector<std::string> args =
      environmentArguments([](const char* name) -> const char* { return std::getenv(name); });
  // The command line goes behind the environment: a later single value overwrites an earlier one,
  // while repeatable options add up.
  args.insert(args.end(), argv + 1, argv + argc);
  std::string message;
  bool help = false;
  auto options = parseOptions(args, message, help);
  if (!options) {
    if (help) {
      std::fputs(message.c_str(), stdout);
      return 0;
    }
    // The log files are not open yet, so this reaches standard error.
    log::error(message);
    return 2;
  }
  try {
    log::open(options->logFile, options->accessLog);
  } catch (const std::exception& e) {
    log::error(e.what());
    return 2;
  }
  try {
    StorageOptions storageOptions;
    storageOptions.createSqliteFile = options->create;
    storageOptions.sqliteFullSync = !options->fastSync;
    auto storage = openStorage(options->db, storageOptions);
    // The server takes over the storage; `storage` is empty after this.
    return runServer(*options, std::move(storage));
  } catch (const StorageError& e) {
    // Stands before the general handler so that a storage failure exits with 2 and not with 1.
    log::error(e.what());
    return 2;
  } catch (const std::exception& e) {
    log::error(std::string("unexpected error: ") + e.what());
    return 1;
  }
}
