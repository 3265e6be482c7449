#include "client_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vm::scores {

bool RateLimiter::allow(const std::string& address, std::int64_t now) {
  if (rate_ <= 0) return true;
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kMaxTracked) pruneLocked(now);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst_, b.tokens + static_cast<double>(now - b.at) * rate_ / 1000.0);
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

void RateLimiter::pruneLocked(std::int64_t now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    double tokens = it->second.tokens + static_cast<double>(now - it->second.at) * rate_ / 1000.0;
    it = tokens >= burst_ ? buckets_.erase(it) : std::next(it);
  }
}

bool ConnectionCounts::take(const std::string& client) {
  if (limit_ == 0) return true;
  std::lock_guard lock(mutex_);
  std::size_t& n = counts_[client];
  if (n >= limit_) return false;
  ++n;
  return true;
}

void ConnectionCounts::give(const std::string& client) {
  if (limit_ == 0) return;
  std::lock_guard lock(mutex_);
  auto it = counts_.find(client);
  if (it != counts_.end() && --it->second == 0) counts_.erase(it);
}

std::string clientOf(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET6) {
    in6_addr a = reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
      ::inet_ntop(AF_INET, &a.s6_addr[12], host, sizeof host);
      return host;
    }
    std::memset(&a.s6_addr[8], 0, 8);
    ::inet_ntop(AF_INET6, &a, host, sizeof host);
    return std::string(host) + "/64";
  }
  if (addr.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, host, sizeof host);
  }
  return host;
}

}  // namespace vm::scores
