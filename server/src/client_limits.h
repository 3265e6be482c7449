// The limits each client of velmora-scores is held to, shared by all event
// loops: a token bucket of requests per client, and a count of the client's
// open connections. Who counts as one client is clientOf's call. Each table
// has its own lock; nothing here touches a socket, the board or the writer.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vm::scores {

// Token bucket per client address: `burst` requests at once, then `rate`
// per second.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  bool allow(const std::string& address, std::int64_t now);

  // Forgets addresses whose bucket has filled up again: they are back to a
  // fresh start anyway. Keeps the table small however many addresses come.
  void prune(std::int64_t now);

 private:
  void pruneLocked(std::int64_t now);

  static constexpr std::size_t kMaxTracked = 200000;
  struct Bucket {
    double tokens;
    std::int64_t at;
  };
  double rate_;
  double burst_;
  std::mutex mutex_;  // the event loops share one table
  std::unordered_map<std::string, Bucket> buckets_;
};

// Open connections per client, shared by the event loops, so that one
// address cannot take every connection slot and starve everyone else.
class ConnectionCounts {
 public:
  explicit ConnectionCounts(std::size_t limit) : limit_(limit) {}

  bool take(const std::string& client);
  void give(const std::string& client);

 private:
  std::size_t limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> counts_;
};

// Who a connection counts as for the limits: its IPv4 address, or the /64
// network of an IPv6 one (a single host usually holds a whole /64, so its
// addresses are one client).
std::string clientOf(const sockaddr_storage& addr);

}  // namespace vm::scores
