/*
 * Turns the environment and the command line into one ServerOptions, or into a message that says
 * what is wrong. environmentArguments rewrites variables as the options they stand for, so values
 * from both sources pass the same checks in parseOptions. The caller has to put them before the
 * real arguments, because a later single value replaces an earlier one. parseOptions goes through
 * the list once and stops at the first bad entry; the one rule that joins two options waits for
 * the end, as they may come in either order.
 */
#include "options.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "client_limits.h"
#include "text.h"

namespace vm::scores {

// [SECTIONS]
//   Usage
//   Parsing values
//   Options from the command line
//   Options from the environment

// ---- Usage --------------------------------------------------------------------------------------

const char* const kUsage = R"(Usage: velmora-scores [OPTIONS]
       velmora-scores backup --db sqlite:FILE DEST

The Velmora score server: takes the game's score posts and serves the
all-time leaderboard page.

  POST /post/velmo/score/                                 the score post
  GET  /get/velmo/webviewleaderboard/alltime/BALANCE/ID   the leaderboard page
  GET  /health                                            "ok" while posts can be
                                                          stored, else 503 and why
  GET  /metrics                                           counters, Prometheus' format

Options:
  --listen HOST:PORT     address to listen on (default 127.0.0.1:8080; port 0
                         picks a free port; [::1]:PORT for IPv6)
  --db URL               where scores live (default sqlite:velmora-scores.db):
                           sqlite:PATH          one file, one server process
                           postgresql://...     a PostgreSQL database (libpq
                                                URL or postgres://), shared by
                                                any number of server processes
  --create               create the SQLite file if it does not exist (without
                         it a missing file is an error, so a typo in the path
                         cannot start an empty board)
  --fast-sync            SQLite: sync the file at checkpoints only; a power
                         cut may lose the last moments of posts (a crash of
                         the server loses none: every answered post is in
                         the file)
  --rate N               requests per second allowed per client address
                         (default 5; 0 turns the limit off)
  --burst N              requests a client may send at once (default 30)
  --request-timeout MS   time a client has to send a whole request, and to
                         take the answer (default 10000)
  --idle-timeout MS      time an idle keep-alive connection stays open
                         (default 30000)
  --shutdown-grace MS    on SIGTERM or SIGINT, time given to requests under
                         way before their connections are closed (default
                         10000); every post already received is stored first
  --poll MS              PostgreSQL: how often to read other processes' posts
                         into this process's board (default 250)
  --max-connections N    open connections at most, per thread (default 4096;
                         lowered to what the open-file limit allows)
  --max-connections-per-address N
                         open connections at most from one client address
                         (an IPv6 client counts by its /64), so that one
                         client cannot take every slot (default 64; 0 turns
                         the limit off; raise it behind a reverse proxy)
  --threads N            event-loop threads taking requests (default 1; the
                         database has threads of its own besides)
  --frame-ancestor ORIGIN
                         an origin (https://host or https://host:port) that
                         may show the leaderboard page in a frame, besides
                         this server's own; may be given more than once
  --site DIR             serve the web game's files from DIR at / (make web
                         builds them in build-web/site)
  --log-file FILE        write the log to FILE instead of standard error
                         (SIGHUP opens it again, for logrotate)
  --access-log FILE      one line per request in FILE: time, client, method,
                         path, status, bytes, duration
  --trusted-proxy CIDR   a reverse proxy (10.0.0.0/8, 192.0.2.1, fd00::/8)
                         whose X-Forwarded-For or PROXY protocol v1 line
                         names the client, for the per-client limits and the
                         access log; its own connections are not capped per
                         address; may be given more than once
  --help                 print this text

Every option can also be set in the environment: VELMORA_SCORES_DB for
--db, VELMORA_SCORES_LISTEN for --listen, VELMORA_SCORES_FAST_SYNC=1 for
--fast-sync, and so on; the command line wins. Repeatable options take
several values separated by spaces.

"backup" copies a running server's SQLite file to DEST, a new file, as of
one commit, without stopping the server (VELMORA_SCORES_DB may name FILE).

Signals: SIGTERM and SIGINT stop taking connections, answer what is under
way, store every post received and exit 0; SIGHUP opens the log files again.

The first line on standard output is "listening on HOST:PORT" once the
server takes requests. Exit status: 0 after a clean shutdown, 2 when the
options, the database or the address cannot be used.
)";

// ---- Parsing values -----------------------------------------------------------------------------

namespace {

// Both bounds are included, and `out` is left alone when the text is refused: "65535" passes for a
// port and "65536" does not.
bool parseNumber(const std::string& text, long long low, long long high, long long& out) {
  auto v = parseInt64(text);
  if (!v || *v < low || *v > high) return false;
  out = *v;
  return true;
}

bool parseReal(const std::string& text, double& out) {
  // from_chars for double is missing from older standard libraries.
  try {
    // stod stops at the first character it cannot use, and `used` tells where. "5x" gives 5 with
    // one of two characters used and is refused.
    std::size_t used = 0;
    double v = std::stod(text, &used);
    // stod also reads "inf" and "nan", which isfinite turns away.
    if (used != text.size() || !std::isfinite(v) || v < 0) return false;
    out = v;
    return true;
  } catch (...) {
    return false;
  }
}

// http or https, "://", a host name or [IPv6 address], an optional port and
// nothing else: the value goes into a header, so nothing may break out of it.
bool isOrigin(const std::string& text) {
  std::string_view v = text;
  if (v.rfind("https://", 0) == 0) {
    v.remove_prefix(8);
  } else if (v.rfind("http://", 0) == 0) {
    v.remove_prefix(7);
  } else {
    return false;
  }
  std::string_view host = v;
  std::string_view port;
  // An IPv6 address has colons of its own, so the brackets have to be handled before a colon can
  // mean a port.
  if (!v.empty() && v.front() == '[') {
    std::size_t close = v.find(']');
    // close == 1 is the empty "[]".
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : v.substr(1, close - 1)) {
      // The dot is allowed for addresses that end in IPv4 form, such as ::ffff:192.0.2.1.
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    host = {};
    v.remove_prefix(close + 1);
    // Only a port may follow the bracket: "[::1]:8443" goes on, "[::1]x" is refused. A colon with
    // nothing behind it fails two lines further down.
    if (!v.empty() && v.front() != ':') return false;
    if (!v.empty()) port = v.substr(1);
    if (!v.empty() && port.empty()) return false;
  } else {
    // The first colon ends the name. In "a:1:2" the port is then "1:2", which fails the digit
    // check at the end.
    std::size_t colon = v.find(':');
    host = v.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = v.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    for (char c : host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
  }
  // An empty port here means that none was given, because "host:" has been refused above.
  if (port.size() > 5) return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// ---- Options from the command line --------------------------------------------------------------

std::optional<ServerOptions> parseOptions(const std::vector<std::string>& args, std::string& message, bool& help) {
  // Starts from the defaults in ServerOptions; options that are not given keep them.
  ServerOptions o;
  // Both help and an error return nullopt, so this flag is how the caller tells them apart.
  help = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves the loop's own index past it, so the value is not read as
    // an option afterwards. Whatever comes next is taken: in "--db --create" the database is
    // "--create".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        message = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    // Ends the parse at once, so later arguments are not looked at, while a mistake before it is
    // reported instead.
    if (a == "--help" || a == "-h") {
      help = true;
      message = kUsage;
      return std::nullopt;
    } else if (a == "--listen") {
      if (!value(v)) return std::nullopt;
      // The last colon is the one before the port: "[::1]:8080" divides into "[::1]" and 8080.
      std::size_t colon = v.rfind(':');
      // The missing colon has to be tested first, since npos + 1 is 0 and the whole text would be
      // read as a port.
      if (colon == std::string::npos || !parseNumber(v.substr(colon + 1), 0, 65535, n)) {
        message = "--listen wants HOST:PORT, got " + v;
        return std::nullopt;
      }
      o.host = v.substr(0, colon);
      // The brackets only set the address off from the port; the host is kept as "::1".
      if (o.host.size() >= 2 && o.host.front() == '[' && o.host.back() == ']') {
        o.host = o.host.substr(1, o.host.size() - 2);
      }
      // The range check above makes the cast lossless.
      o.port = static_cast<std::uint16_t>(n);
    } else if (a == "--db") {
      if (!value(o.db)) return std::nullopt;
    } else if (a == "--create") {
      o.create = true;
    } else if (a == "--fast-sync") {
      o.fastSync = true;
    } else if (a == "--rate" || a == "--burst") {
      if (!value(v)) return std::nullopt;
      // Rates and bursts may be fractions, so 0.5 is a valid rate.
      double d = 0;
      if (!parseReal(v, d)) {
        message = a + " wants a number >= 0, got " + v;
        return std::nullopt;
      }
      (a == "--rate" ? o.rate : o.burst) = d;
    } else if (a == "--request-timeout" || a == "--idle-timeout" || a == "--shutdown-grace" || a == "--poll" ||
               a == "--max-connections" || a == "--threads") {
      if (!value(v)) return std::nullopt;
      // One range serves all six options. For the times the upper end is one hour in milliseconds,
      // and it fits an int, so the casts below lose nothing.
      if (!parseNumber(v, 1, 3600000, n)) {
        message = a + " wants a whole number from 1, got " + v;
        return std::nullopt;
      }
      if (a == "--request-timeout") o.requestTimeoutMs = static_cast<int>(n);
      if (a == "--idle-timeout") o.idleTimeoutMs = static_cast<int>(n);
      if (a == "--shutdown-grace") o.shutdownGraceMs = static_cast<int>(n);
      if (a == "--poll") o.pollMs = static_cast<int>(n);
      if (a == "--max-connections") o.maxConnections = static_cast<std::size_t>(n);
      if (a == "--threads") {
        // Threads have a tighter upper limit than the options they share this branch with.
        if (n > 64) {
          message = "--threads wants 1 to 64";
          return std::nullopt;
        }
        o.threads = static_cast<std::size_t>(n);
      }
    } else if (a == "--max-connections-per-address") {
      if (!value(v)) return std::nullopt;
      // Starts at 0, unlike the options above, because 0 turns this limit off.
      if (!parseNumber(v, 0, 1000000, n)) {
        message = a + " wants a whole number from 0, got " + v;
        return std::nullopt;
      }
      o.maxPerAddress = static_cast<std::size_t>(n);
    } else if (a == "--site") {
      if (!value(o.site)) return std::nullopt;
    } else if (a == "--log-file") {
      if (!value(o.logFile)) return std::nullopt;
    } else if (a == "--access-log") {
      if (!value(o.accessLog)) return std::nullopt;
    } else if (a == "--trusted-proxy") {
      if (!value(v)) return std::nullopt;
      // The temporary object serves only to find out whether the text can be read; what is kept is
      // the text itself.
      if (!TrustedProxies().add(v)) {
        message = "--trusted-proxy wants an address or a network such as 10.0.0.0/8, got " + v;
        return std::nullopt;
      }
      o.trustedProxies.push_back(v);
    } else if (a == "--frame-ancestor") {
      if (!value(v)) return std::nullopt;
      if (!isOrigin(v)) {
        message = "--frame-ancestor wants an origin such as https://game.example.com, got " + v;
        return std::nullopt;
      }
      // Added to the list and not overwritten, so origins from the environment and the command
      // line are both in force.
      o.frameAncestors.push_back(v);
    } else {
      message = "unknown option " + a + " (see --help)";
      return std::nullopt;
    }
  }
  // Can be judged only once all arguments are read. Rate 5 with burst 0.5 is refused, while rate 0
  // with burst 0 passes because the limit is off.
  if (o.rate > 0 && o.burst < 1) {
    message = "--burst must be at least 1 when --rate is set";
    return std::nullopt;
  }
  return o;
}

// ---- Options from the environment ---------------------------------------------------------------

std::vector<std::string> environmentArguments(const char* (*get)(const char*)) {
  // A switch has no value of its own on the command line; an option that repeats may hold several
  // values in one variable.
  struct Known {
    const char* option;
    bool isSwitch;
    bool repeats;
  };
  // An option missing from this table cannot be set in the environment, so a new one in
  // parseOptions needs a row here too. Only --help is left out.
  static constexpr Known kKnown[] = {
      {"--listen", false, false},
      {"--db", false, false},
      {"--create", true, false},
      {"--fast-sync", true, false},
      {"--rate", false, false},
      {"--burst", false, false},
      {"--request-timeout", false, false},
      {"--idle-timeout", false, false},
      {"--shutdown-grace", false, false},
      {"--poll", false, false},
      {"--max-connections", false, false},
      {"--max-connections-per-address", false, false},
      {"--threads", false, false},
      {"--frame-ancestor", false, true},
      {"--site", false, false},
      {"--log-file", false, false},
      {"--access-log", false, false},
      {"--trusted-proxy", false, true},
  };
  std::vector<std::string> args;
  for (const Known& k : kKnown) {
    std::string name = "VELMORA_SCORES_";
    // Skips the two dashes and turns the others into underscores: "--fast-sync" is looked up as
    // VELMORA_SCORES_FAST_SYNC. The cast to unsigned char is there because toupper is undefined
    // for negative values.
    for (const char* c = k.option + 2; *c; ++c) {
      name += *c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    const char* value = get(name.c_str());
    // A variable that is set but empty counts as not set, so the default stays.
    if (value == nullptr || *value == '\0') continue;
    std::string v = value;
    if (k.isSwitch) {
      // The match is exact: "0", "no" and also "TRUE" leave the switch off.
      if (v == "1" || v == "true" || v == "yes") args.push_back(k.option);
      continue;
    }
    if (!k.repeats) {
      // Passed on whole, so a file path with spaces in it stays one value.
      args.insert(args.end(), {k.option, v});
      continue;
    }
    std::size_t at = 0;
    while (at < v.size()) {
      std::size_t end = v.find(' ', at);
      // The last value has no space behind it and runs to the end; `at` then lands past the end
      // and the loop stops.
      if (end == std::string::npos) end = v.size();
      if (end > at) args.insert(args.end(), {k.option, v.substr(at, end - at)});
      at = end + 1;
    }
  }
  return args;
}

}  // namespace vm::scores
