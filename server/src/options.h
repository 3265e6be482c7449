// Command line of velmora-scores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm::scores {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;
  std::string db = "sqlite:velmora-scores.db";
  bool create = false;
  bool fastSync = false;
  double rate = 5;    // requests per second per client address; 0 turns the limit off
  double burst = 30;  // requests a client may send at once before the rate applies
  int requestTimeoutMs = 10000;
  int idleTimeoutMs = 30000;
  int shutdownGraceMs = 10000;
  int pollMs = 250;
  std::size_t maxConnections = 4096;  // per event loop
  std::size_t maxPerAddress = 64;     // open connections per client, all loops together; 0: no limit
  std::size_t threads = 1;            // event loops
  // Origins besides the server's own that may show the page in a frame.
  std::vector<std::string> frameAncestors;
  std::string site;                         // the web game's folder, served at /; empty: none
  std::string logFile;                      // "" for standard error
  std::string accessLog;                    // "" for none
  std::vector<std::string> trustedProxies;  // CIDRs, checked
};

extern const char* const kUsage;

// Returns the options, or nullopt with `message` set: the error, or the help
// text when `help` is set.
std::optional<ServerOptions> parseOptions(const std::vector<std::string>& args, std::string& message, bool& help);

// The options set in the environment, as arguments to go before the command
// line's (which then win): VELMORA_SCORES_DB for --db, and so on for every
// option with its name in capitals and '_' for '-'. A switch such as
// --create is on for 1, true or yes; a repeatable option takes several
// values separated by spaces. `get` reads a variable (std::getenv).
std::vector<std::string> environmentArguments(const char* (*get)(const char*));

}  // namespace vm::scores
