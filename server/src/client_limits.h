// The limits each client of velmora-scores is held to, shared by all event
// loops: a token bucket of requests per client, and a count of the client's
// open connections. Who counts as one client is clientOf's call. Each table
// has its own lock; nothing here touches a socket, the board or the writer.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
// The same for an address as text ("203.0.113.7", "2001:db8::1"); "" when
// it is not an address.
std::string clientOf(std::string_view address);

// The reverse proxies (--trusted-proxy CIDR) whose word on the client's
// address is taken: their X-Forwarded-For header, or a PROXY protocol v1
// line at the start of their connection.
class TrustedProxies {
 public:
  // "10.0.0.0/8", "192.0.2.1", "2001:db8::/32"; false when it is none of these.
  bool add(std::string_view cidr);
  bool empty() const { return nets_.empty(); }
  bool trusts(const sockaddr_storage& addr) const;
  bool trusts(std::string_view address) const;

  // The client of a request that came through a trusted proxy: the
  // right-most hop of X-Forwarded-For that is not a trusted proxy (those to
  // its left could be made up by the client). "" when there is none.
  std::string clientFrom(std::string_view forwardedFor) const;

  // A PROXY protocol v1 line ("PROXY TCP4 SRC DST SPORT DPORT", without its
  // CRLF): the client it names, "" for "PROXY UNKNOWN", nullopt when the line
  // is malformed.
  static std::optional<std::string> parseProxyLine(std::string_view line);

 private:
  struct Net {
    std::array<unsigned char, 16> bytes;  // IPv4 as ::ffff:a.b.c.d
    int bits;
  };
  bool matches(const std::array<unsigned char, 16>& address) const;
  std::vector<Net> nets_;
};

}  // namespace vm::scores
