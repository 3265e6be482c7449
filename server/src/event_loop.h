// The listening sockets and event loops of velmora-scores. Each loop is one
// thread with its own epoll and its own listening socket on the common port
// (the kernel spreads new connections over them). A loop accepts, reads and
// parses requests, holds clients to their limits and time-outs, passes each
// complete request to its Routes and sends the answers, its own and the
// writer's. It owns its connections and descriptors and nothing else: the
// board, the writer and the client limits are shared through LoopShared.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board.h"
#include "client_limits.h"
#include "metrics.h"
#include "options.h"
#include "routes.h"
#include "site.h"
#include "writer.h"

namespace vm::scores {

// What the event loops share.
struct LoopShared {
  explicit LoopShared(const ServerOptions& o) : options(o), limiter(o.rate, o.burst), perClient(o.maxPerAddress) {
    for (const std::string& cidr : o.trustedProxies) proxies.add(cidr);
  }
  const ServerOptions& options;
  // The web game's files (--site DIR), when the server serves them.
  const std::unique_ptr<Site> site =
      options.site.empty() ? nullptr : std::make_unique<Site>(options.site, options.frameAncestors);
  Board board;
  RateLimiter limiter;
  ConnectionCounts perClient;
  TrustedProxies proxies;
  std::vector<int> listenFds;  // one per loop
  Writer* writer = nullptr;
  Metrics metrics;
  std::atomic<bool> stopping{false};
};

// Opens the listening socket, and with several loops one more per loop on
// the same address. Sets `boundText` to the address it got ("HOST:PORT").
// Prints the reason and returns no sockets on failure.
std::vector<int> openListeners(const ServerOptions& options, std::string& boundText);

class EventLoop {
 public:
  // Connections a loop takes beyond --max-connections, for /health only: a
  // node whose slots slow clients fill is busy, not dead, and its load
  // balancer must be able to tell.
  static constexpr std::size_t kHealthSlots = 8;

  // Loop `index` serves shared.listenFds[index]; loop 0 also takes the signals.
  EventLoop(LoopShared& shared, std::size_t index);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  bool setUp();
  // Every loop, this one included; loop 0 wakes the others to shut down.
  void setPeers(std::vector<EventLoop*> peers) { peers_ = std::move(peers); }
  int wakeFd() const { return wakeFd_; }
  void wake();
  // Serves until shutdown is over.
  void run();
  // Sends the answers the writer has for this loop.
  void takeOutcomes();

  // One client connection (defined with the loop's code).
  struct Connection;

 private:
  class ConnectionExchange;

  void acceptAll();
  void answered(Connection& c, std::size_t from);
  void pauseAccepting();
  void resumeAccepting();
  void onReadable(Connection& c);
  void onWritable(Connection& c);
  void process(Connection& c);
  void handle(Connection& c, std::string_view body);
  void submit(Connection& c, ScorePost post);
  void probe(Connection& c, bool headOnly);
  void respond(Connection& c, int status, std::string_view type, std::string_view body, std::string_view extra = {},
               bool headOnly = false);
  void flush(Connection& c);
  void watch(Connection& c);
  void checkTimeouts(std::int64_t now);
  void beginShutdown();
  void closeConnection(int fd);
  bool idle(const Connection& c) const;

  LoopShared& shared_;
  const ServerOptions& options_;
  RateLimiter& limiter_;
  std::size_t index_;
  Routes routes_;
  std::vector<EventLoop*> peers_;
  std::unordered_map<int, std::unique_ptr<Connection>> conns_;
  std::unordered_map<std::uint64_t, int> waiting_;  // ticket -> fd
  std::uint64_t nextTicket_ = 1;
  bool listening_ = true;
  bool acceptPaused_ = false;  // out of descriptors: the listening socket is off the watch
  std::int64_t pausedAt_ = 0;
  std::int64_t lastFdWarning_ = 0;
  int listenFd_ = -1;
  std::int64_t lastPrune_ = 0;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  int signalFd_ = -1;
  bool draining_ = false;
  std::int64_t drainDeadline_ = 0;
};

}  // namespace vm::scores
