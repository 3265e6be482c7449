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

int main(int argc, char** argv) {
  using namespace vm::scores;
  std::vector<std::string> args = environmentArguments([](const char* name) -> const char* { return std::getenv(name); });
  args.insert(args.end(), argv + 1, argv + argc);
  std::string message;
  bool help = false;
  auto options = parseOptions(args, message, help);
  if (!options) {
    if (help) {
      std::fputs(message.c_str(), stdout);
      return 0;
    }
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
    return runServer(*options, std::move(storage));
  } catch (const StorageError& e) {
    log::error(e.what());
    return 2;
  } catch (const std::exception& e) {
    log::error(std::string("unexpected error: ") + e.what());
    return 1;
  }
}
