/*
 * Decides which client a connection or request belongs to and whether that client may have more.
 * Addresses from sockets, headers and proxy lines are all reduced to 16 bytes or to the text
 * clientOf returns, and that text is the key of both limit tables. TrustedProxies compares the
 * 16-byte form with its networks to tell proxies from clients. The limiters lock for themselves,
 * while TrustedProxies has no lock, so its networks must be added before several threads use it.
 */
#include "client_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vm::scores {

// Times are in milliseconds and the rate is per second. There is no refill timer: each call first
// credits the time since the client's last one. A rate of zero or less turns the limit off.
bool RateLimiter::allow(const std::string& address, std::int64_t now) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  // Must come before the insertion: a new bucket is full, so pruning afterwards would erase it and
  // leave the reference below dangling.
  if (buckets_.size() > kMaxTracked) pruneLocked(now);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    // At a rate of 5, a gap of 300 ms adds 1.5 tokens, up to the burst.
    b.tokens = std::min(burst_, b.tokens + static_cast<double>(now - b.at) * rate_ / 1000.0);
    // Moved on even when the request is then refused, or the same time would be credited twice.
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RateLimiter::prune(std::int64_t now) {
  if (rate_ <= 0) return;
  std::lock_guard lock(mutex_);
  pruneLocked(now);
}

// The caller holds mutex_, which is not recursive; that is why allow calls this and not prune.
void RateLimiter::pruneLocked(std::int64_t now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    double tokens = it->second.tokens + static_cast<double>(now - it->second.at) * rate_ / 1000.0;
    it = tokens >= burst_ ? buckets_.erase(it) : std::next(it);
  }
}

// Each success must be paired with one give for the same text. A limit of 0 turns off counting in
// both.
bool ConnectionCounts::take(const std::string& client) {
  if (limit_ == 0) return true;
  std::lock_guard lock(mutex_);
  std::size_t& n = counts_[client];
  // The limit is at least 1 here, so a refused client already has an entry and no zero count is
  // left behind.
  if (n >= limit_) return false;
  ++n;
  return true;
}

void ConnectionCounts::give(const std::string& client) {
  if (limit_ == 0) return;
  std::lock_guard lock(mutex_);
  auto it = counts_.find(client);
  // The last connection removes the entry, so the table holds only clients with open connections.
  if (it != counts_.end() && --it->second == 0) counts_.erase(it);
}

namespace {

// Any address as 16 bytes, IPv4 mapped into IPv6.
bool toBytes(std::string_view text, std::array<unsigned char, 16>& out) {
  // inet_pton needs a terminating zero, which a string_view does not promise.
  std::string z(text);
  in6_addr a6{};
  in_addr a4{};
  if (::inet_pton(AF_INET6, z.c_str(), &a6) == 1) {
    std::memcpy(out.data(), &a6, 16);
    return true;
  }
  if (::inet_pton(AF_INET, z.c_str(), &a4) == 1) {
    out.fill(0);
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &a4, 4);
    return true;
  }
  return false;
}

bool toBytes(const sockaddr_storage& addr, std::array<unsigned char, 16>& out) {
  if (addr.ss_family == AF_INET6) {
    std::memcpy(out.data(), &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, 16);
    return true;
  }
  if (addr.ss_family == AF_INET) {
    out.fill(0);
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, 4);
    return true;
  }
  return false;
}

std::string_view trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

}  // namespace

// Goes through the socket form so that an address gives the same key whether it came as text or
// from accept.
std::string clientOf(std::string_view address) {
  std::array<unsigned char, 16> bytes{};
  if (!toBytes(address, bytes)) return "";
  sockaddr_storage addr{};
  auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
  a->sin6_family = AF_INET6;
  std::memcpy(&a->sin6_addr, bytes.data(), 16);
  return clientOf(addr);
}

// A rejected text leaves the list unchanged.
bool TrustedProxies::add(std::string_view cidr) {
  std::size_t slash = cidr.find('/');
  Net net{};
  if (!toBytes(cidr.substr(0, slash), net.bytes)) return false;
  bool v4 = cidr.substr(0, slash).find(':') == std::string_view::npos;
  int max = v4 ? 32 : 128;
  net.bits = max;
  if (slash != std::string_view::npos) {
    std::string_view bits = cidr.substr(slash + 1);
    // Three digits at most keep n below 1000, so the sum cannot overflow.
    if (bits.empty() || bits.size() > 3) return false;
    int n = 0;
    for (char c : bits) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    if (n > max) return false;
    net.bits = n;
  }
  // The IPv4 part sits behind 96 fixed bits, so /8 becomes 104.
  if (v4) net.bits += 96;
  nets_.push_back(net);
  return true;
}

bool TrustedProxies::matches(const std::array<unsigned char, 16>& address) const {
  for (const Net& net : nets_) {
    // An IPv4 /20 is stored as 116 bits: 14 whole bytes, then 4 bits compared under the mask 0xf0.
    int whole = net.bits / 8, rest = net.bits % 8;
    if (std::memcmp(address.data(), net.bytes.data(), static_cast<std::size_t>(whole)) != 0) continue;
    // Also keeps a full 128-bit prefix from reading a byte past the end of the array.
    if (rest == 0) return true;
    unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
    if ((address[whole] & mask) == (net.bytes[whole] & mask)) return true;
  }
  return false;
}

bool TrustedProxies::trusts(const sockaddr_storage& addr) const {
  std::array<unsigned char, 16> bytes{};
  return !nets_.empty() && toBytes(addr, bytes) && matches(bytes);
}

bool TrustedProxies::trusts(std::string_view address) const {
  std::array<unsigned char, 16> bytes{};
  return !nets_.empty() && toBytes(address, bytes) && matches(bytes);
}

// Walks from right to left, the nearest hop first. With "A, B, P" and only P trusted, the answer
// is B's client and A is never looked at.
std::string TrustedProxies::clientFrom(std::string_view forwardedFor) const {
  std::string_view rest = forwardedFor;
  while (!rest.empty()) {
    std::size_t comma = rest.rfind(',');
    std::string_view hop = trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
    // A port or brackets some proxies add: "[2001:db8::1]:443", "192.0.2.1:80".
    if (!hop.empty() && hop.front() == '[') {
      std::size_t close = hop.find(']');
      // An unclosed bracket leaves an empty hop, which clientOf rejects below.
      hop = close == std::string_view::npos ? std::string_view{} : hop.substr(1, close - 1);
    } else if (std::count(hop.begin(), hop.end(), ':') == 1) {
      // Exactly one colon means IPv4 with a port; a bare IPv6 address has at least two.
      hop = hop.substr(0, hop.find(':'));
    }
    std::string client = clientOf(hop);
    if (client.empty()) return "";  // garbage: trust nothing to its left either
    // Tests the hop and not client, whose "/64" ending would not parse as an address.
    if (!trusts(hop)) return client;
  }
  // Every hop was a trusted proxy, or there was none; the event loop then keeps the connection's
  // own client.
  return "";
}

std::optional<std::string> TrustedProxies::parseProxyLine(std::string_view line) {
  if (line == "PROXY UNKNOWN" || line.rfind("PROXY UNKNOWN ", 0) == 0) return std::string();
  std::vector<std::string_view> parts;
  while (!line.empty()) {
    std::size_t space = line.find(' ');
    // Two spaces in a row yield an empty part, which spoils the count of six.
    parts.push_back(line.substr(0, space));
    line = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
  }
  if (parts.size() != 6 || parts[0] != "PROXY" || (parts[1] != "TCP4" && parts[1] != "TCP6")) return std::nullopt;
  bool v6 = parts[1] == "TCP6";
  // The address must be of the family the line announces. The destination and the ports are only
  // counted, not checked.
  if ((parts[2].find(':') != std::string_view::npos) != v6) return std::nullopt;
  std::string client = clientOf(parts[2]);
  if (client.empty()) return std::nullopt;
  return client;
}

std::string clientOf(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET6) {
    in6_addr a = reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr;
    // An IPv4 client reaching an IPv6 socket gets its plain IPv4 text, so it has one key on either
    // kind of socket.
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      ::inet_ntop(AF_INET, &a.s6_addr[12], host, sizeof host);
      return host;
    }
    // Clears the lower 64 bits, so all hosts of one /64 share a key.
    std::memset(&a.s6_addr[8], 0, 8);
    ::inet_ntop(AF_INET6, &a, host, sizeof host);
    return std::string(host) + "/64";
  }
  if (addr.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, host, sizeof host);
  }
  // Still empty for any other address family.
  return host;
}

}  // namespace vm::scores
