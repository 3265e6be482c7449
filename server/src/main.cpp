// velmora-scores: the score server of the game. See --help.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "options.h"
#include "server.h"
#include "storage.h"

int main(int argc, char** argv) {
  using namespace vm::scores;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string message;
  bool help = false;
  auto options = parseOptions(args, message, help);
  if (!options) {
    if (help) {
      std::fputs(message.c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "velmora-scores: %s\n", message.c_str());
    return 2;
  }
  try {
    StorageOptions storageOptions;
    storageOptions.createSqliteFile = options->create;
    storageOptions.sqliteFullSync = !options->fastSync;
    auto storage = openStorage(options->db, storageOptions);
    return runServer(*options, std::move(storage));
  } catch (const StorageError& e) {
    std::fprintf(stderr, "velmora-scores: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-scores: unexpected error: %s\n", e.what());
    return 1;
  }
}
