#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "board.h"
#include "form.h"
#include "http.h"
#include "page.h"
#include "site.h"
#include "text.h"
#include "writer.h"

namespace velmora::scores {

namespace {

constexpr std::string_view kPostPath = "/post/velmo/score/";
constexpr std::string_view kPagePrefix = "/get/velmo/webviewleaderboard/alltime/";
// Past these, a connection is not read until the client takes its answers.
constexpr std::size_t kReadCap = kMaxHeadBytes + kMaxBodyBytes;
constexpr std::size_t kOutCap = 256 * 1024;
constexpr std::string_view kPlain = "text/plain; charset=utf-8";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
// A health check the database has not answered in this time is answered 503.
constexpr std::int64_t kProbeTimeoutMs = 2000;
// The page needs no script, so it may run none, whatever got into it; and
// only the game's own web build (the server's origin, or those named with
// --frame-ancestor) may show it in a frame, so no other site can dress it up.
std::string makePageHeaders(const ServerOptions& options) {
  std::string h = "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'self'";
  for (const std::string& origin : options.frameAncestors) h += " " + origin;
  h += "\r\nReferrer-Policy: no-referrer\r\n";
  return h;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Token bucket per client address: `burst` requests at once, then `rate`
// per second.
class RateLimiter {
 public:
  RateLimiter(double rate, double burst) : rate_(rate), burst_(burst) {}

  bool allow(const std::string& address, std::int64_t now) {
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

  // Forgets addresses whose bucket has filled up again: they are back to a
  // fresh start anyway. Keeps the table small however many addresses come.
  void prune(std::int64_t now) {
    if (rate_ <= 0) return;
    std::lock_guard lock(mutex_);
    pruneLocked(now);
  }

 private:
  void pruneLocked(std::int64_t now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      double tokens = it->second.tokens + static_cast<double>(now - it->second.at) * rate_ / 1000.0;
      it = tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }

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

  bool take(const std::string& client) {
    if (limit_ == 0) return true;
    std::lock_guard lock(mutex_);
    std::size_t& n = counts_[client];
    if (n >= limit_) return false;
    ++n;
    return true;
  }

  void give(const std::string& client) {
    if (limit_ == 0) return;
    std::lock_guard lock(mutex_);
    auto it = counts_.find(client);
    if (it != counts_.end() && --it->second == 0) counts_.erase(it);
  }

 private:
  std::size_t limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> counts_;
};

// Who a connection counts as for the limits: its IPv4 address, or the /64
// network of an IPv6 one (a single host usually holds a whole /64, so its
// addresses are one client).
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

// What the event loops share.
struct Shared {
  explicit Shared(const ServerOptions& o)
      : options(o), pageHeaders(makePageHeaders(o)), limiter(o.rate, o.burst), perClient(o.maxPerAddress) {}
  const ServerOptions& options;
  const std::string pageHeaders;
  const std::unique_ptr<Site> site = options.site.empty() ? nullptr : std::make_unique<Site>(options.site);
  Board board;
  RateLimiter limiter;
  ConnectionCounts perClient;
  std::vector<int> listenFds;  // one per loop
  Writer* writer = nullptr;
  std::atomic<bool> stopping{false};
};

struct Connection {
  int fd = -1;
  std::string peer;  // the client, as clientOf() names it
  bool counted = false;  // holds one of its client's connection slots
  std::string in;
  std::string out;
  std::size_t outSent = 0;
  bool haveHead = false;
  RequestHead head;
  bool sentContinue = false;
  std::uint64_t waitingTicket = 0;  // a post or a health check is with the writer
  std::int64_t probeStart = 0;      // when the health check went to the writer, 0 for a post
  bool probeHeadOnly = false;
  bool keepAlive = true;            // of the request being answered
  bool closeAfterWrite = false;
  std::uint32_t events = EPOLLIN;  // what epoll watches for
  bool stalled = false;             // readable, but not to be read until it catches up
  std::int64_t requestStart = 0;  // first byte of the request under way, 0 when none
  std::int64_t idleSince = 0;
  std::int64_t writeStart = 0;
};

class Server {
 public:
  Server(Shared& shared, std::size_t index)
      : shared_(shared), options_(shared.options), board_(shared.board), limiter_(shared.limiter), index_(index) {}

  ~Server() {
    for (auto& [fd, c] : conns_) ::close(fd);
    for (int fd : {listenFd_, epollFd_, wakeFd_, signalFd_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Loop 0 also takes the signals.
  bool setUp();
  int wakeFd() const { return wakeFd_; }
  void wake() {
    std::uint64_t one = 1;
    ssize_t n = ::write(wakeFd_, &one, sizeof one);
    (void)n;
  }
  void run();
  void takeOutcomes();

 private:
  void acceptAll();
  void pauseAccepting();
  void resumeAccepting();
  void onReadable(Connection& c);
  void onWritable(Connection& c);
  void process(Connection& c);
  void handle(Connection& c, std::string_view body);
  void handlePost(Connection& c, std::string_view body);
  void handlePage(Connection& c, std::string_view rest, bool headOnly);
  void respond(Connection& c, int status, std::string_view type, std::string_view body,
               std::string_view extra = {}, bool headOnly = false);
  void fail(Connection& c, int status, std::string_view reason);
  void flush(Connection& c);
  void watch(Connection& c);
  void checkTimeouts(std::int64_t now);
  void beginShutdown();
  void closeConnection(int fd);
  bool idle(const Connection& c) const {
    return c.in.empty() && c.out.size() == c.outSent && c.waitingTicket == 0;
  }

  Shared& shared_;
  const ServerOptions& options_;
  Board& board_;
  RateLimiter& limiter_;
  std::size_t index_;
  PageRenderer renderer_;
  std::string pageBuffer_;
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

 public:
  std::vector<Server*> loops_;  // all loops, set by runServer

 private:
  std::int64_t drainDeadline_ = 0;
};

bool Server::setUp() {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (index_ == 0) {
    // Signals become readable events of loop 0; every thread inherits the
    // blocked mask, so no other thread ever sees them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    signalFd_ = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ < 0) return false;
  }
  if (wakeFd_ < 0 || epollFd_ < 0) return false;
  listenFd_ = shared_.listenFds[index_];
  epoll_event ev{};
  for (int fd : {listenFd_, wakeFd_, signalFd_}) {
    if (fd < 0) continue;
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  }
  return true;
}

// Opens the listening socket, and with several loops one more per loop on
// the same address (the kernel spreads new connections over them). Prints
// the reason and returns no sockets on failure.
std::vector<int> openListeners(const ServerOptions& options, std::string& boundText) {
  addrinfo hints{};
  hints.ai_family = 0;  // IPv4 or IPv6, whichever the host names
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string port = std::to_string(options.port);
  int rc = ::getaddrinfo(options.host.empty() ? nullptr : options.host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    std::fprintf(stderr, "velmora-scores: cannot resolve %s: %s\n", options.host.c_str(), ::gai_strerror(rc));
    return {};
  }
  bool spread = options.threads > 1;
  sockaddr_storage bound{};
  socklen_t boundLen = 0;
  int listenFd = -1;
  std::string lastError = "no address";
  for (addrinfo* ai = found; ai != nullptr && listenFd < 0; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (spread) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
      listenFd = fd;
      boundLen = sizeof bound;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);
      bound.ss_family = static_cast<sa_family_t>(ai->ai_family);
    } else {
      lastError = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listenFd < 0) {
    std::fprintf(stderr, "velmora-scores: cannot listen on %s:%u: %s\n", options.host.c_str(), options.port,
                 lastError.c_str());
    return {};
  }
  std::vector<int> fds{listenFd};
  while (fds.size() < options.threads) {
    int fd = ::socket(bound.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    if (fd >= 0) {
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    }
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&bound), boundLen) != 0 || ::listen(fd, 1024) != 0) {
      std::fprintf(stderr, "velmora-scores: cannot add a listening socket: %s\n", std::strerror(errno));
      if (fd >= 0) ::close(fd);
      for (int f : fds) ::close(f);
      return {};
    }
    fds.push_back(fd);
  }
  char host[INET6_ADDRSTRLEN] = "?";
  if (bound.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&bound);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    boundText = std::string("[") + host + "]:" + std::to_string(ntohs(a->sin6_port));
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&bound);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    boundText = std::string(host) + ":" + std::to_string(ntohs(a->sin_port));
  }
  return fds;
}

void Server::run() {
  std::int64_t lastSweep = nowMs();
  epoll_event events[256];
  for (;;) {
    if (draining_ && (conns_.empty() || nowMs() >= drainDeadline_)) break;
    int n = ::epoll_wait(epollFd_, events, 256, 100);
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "velmora-scores: epoll_wait: %s\n", std::strerror(errno));
      break;
    }
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == listenFd_) {
        if (listening_) acceptAll();
      } else if (fd == wakeFd_) {
        std::uint64_t count;
        ssize_t got = ::read(wakeFd_, &count, sizeof count);
        (void)got;
        takeOutcomes();
        if (shared_.stopping) beginShutdown();
      } else if (fd == signalFd_) {
        signalfd_siginfo info;
        while (::read(signalFd_, &info, sizeof info) > 0) {
        }
        std::fprintf(stderr, "velmora-scores: shutting down\n");
        shared_.stopping = true;
        beginShutdown();
      } else {
        auto it = conns_.find(fd);
        if (it == conns_.end()) continue;
        Connection& c = *it->second;
        if (events[i].events & (EPOLLERR | EPOLLHUP)) {
          closeConnection(fd);  // nothing can reach the client any more
          continue;
        }
        if (events[i].events & EPOLLOUT) onWritable(c);
        if (conns_.count(fd) && (events[i].events & EPOLLIN)) onReadable(c);
      }
    }
    std::int64_t now = nowMs();
    if (now - lastSweep >= 100) {
      checkTimeouts(now);
      lastSweep = now;
    }
  }
  for (auto& [fd, c] : conns_) ::close(fd);
  conns_.clear();
}

void Server::acceptAll() {
  for (;;) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) pauseAccepting();
      return;  // EAGAIN: the next event brings more
    }
    auto refuse = [&](std::string_view answer) {
      ssize_t sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      (void)sent;
      ::close(fd);
    };
    if (conns_.size() >= options_.maxConnections) {
      refuse("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\nConnection: close\r\n\r\nbusy\n");
      continue;
    }
    std::string client = clientOf(addr);
    if (!shared_.perClient.take(client)) {
      refuse("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 36\r\nRetry-After: 1\r\nConnection: close\r\n\r\n"
             "too many connections from one client\n");
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->peer = std::move(client);
    c->counted = true;
    // A new connection has the request time-out to send its first request.
    c->requestStart = nowMs();
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    conns_.emplace(fd, std::move(c));
  }
}

// Out of descriptors, the listening socket stays readable and accept fails
// at once: watching it would spin the loop. It goes off the watch until a
// connection of this loop closes, or a sweep later (another loop or the
// writer may have freed one), so the waiting clients queue in the backlog.
void Server::pauseAccepting() {
  if (acceptPaused_ || !listening_) return;
  acceptPaused_ = true;
  pausedAt_ = nowMs();
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
  if (pausedAt_ - lastFdWarning_ >= 5000) {
    std::fprintf(stderr, "velmora-scores: out of file descriptors (%zu connections open here): "
                 "new connections wait until one closes\n", conns_.size());
    lastFdWarning_ = pausedAt_;
  }
}

void Server::resumeAccepting() {
  if (!acceptPaused_ || !listening_) return;
  acceptPaused_ = false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
}

void Server::onReadable(Connection& c) {
  char buf[16384];
  int fd = c.fd;
  for (;;) {
    // While a post is with the writer, or more than one full request waits,
    // stop reading: the kernel's buffers push back on the client. Only then
    // is the connection taken off the read watch, so a client that waits
    // for each answer (as the game does) costs no watch changes.
    if (c.waitingTicket != 0 || c.in.size() > kReadCap || c.out.size() - c.outSent >= kOutCap) {
      c.stalled = true;
      break;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      if (c.in.empty() && c.requestStart == 0) c.requestStart = nowMs();
      c.in.append(buf, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n == 0) {
      // The client is done sending. Whatever it already sent is still answered
      // if it is complete; otherwise there is no one to answer.
      process(c);
      if (conns_.count(fd) && c.waitingTicket == 0 && c.out.size() == c.outSent) closeConnection(fd);
      else if (conns_.count(fd)) c.closeAfterWrite = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    closeConnection(fd);
    return;
  }
  process(c);
}

void Server::process(Connection& c) {
  int fd = c.fd;
  while (conns_.count(fd) && c.waitingTicket == 0 && !c.closeAfterWrite && !c.in.empty() &&
         c.out.size() - c.outSent < kOutCap) {
    if (!c.haveHead) {
      HeadError error;
      HeadStatus status = parseHead(c.in, c.head, error);
      if (status == HeadStatus::kIncomplete) break;
      if (status == HeadStatus::kError) {
        c.keepAlive = false;
        fail(c, error.status, error.reason);
        return;
      }
      c.haveHead = true;
      c.sentContinue = false;
    }
    std::size_t total = c.head.headBytes + c.head.contentLength;
    if (c.in.size() < total) {
      if (c.head.expectContinue && !c.sentContinue) {
        c.sentContinue = true;
        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        flush(c);
      }
      break;
    }
    std::string request = c.in.substr(0, total);
    c.in.erase(0, total);
    c.haveHead = false;
    c.keepAlive = c.head.keepAlive && !draining_;
    handle(c, std::string_view(request).substr(c.head.headBytes));
    if (conns_.count(fd) && c.waitingTicket == 0) {
      c.requestStart = c.in.empty() ? 0 : nowMs();
    }
  }
  if (conns_.count(fd)) watch(c);
}

void Server::watch(Connection& c) {
  std::size_t pending = c.out.size() - c.outSent;
  if (c.stalled && c.waitingTicket == 0 && c.in.size() <= kReadCap && pending < kOutCap) c.stalled = false;
  std::uint32_t want = 0;
  if (!c.stalled && !c.closeAfterWrite) want |= EPOLLIN;
  if (pending > 0) want |= EPOLLOUT;
  if (want == c.events) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.fd = c.fd;
  ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
  c.events = want;
}

void Server::handle(Connection& c, std::string_view body) {
  if (shared_.site && Site::wants(c.head)) {
    if (c.out.size() == c.outSent) c.out.clear(), c.outSent = 0;
    c.closeAfterWrite = c.closeAfterWrite || !c.keepAlive || draining_;
    shared_.site->answer(c.head, !c.closeAfterWrite, c.out);
    return flush(c);
  }
  if (!limiter_.allow(c.peer, nowMs())) {
    respond(c, 429, kPlain, "too many requests, slow down\n", "Retry-After: 1\r\n");
    return;
  }
  const std::string& path = c.head.path;
  const std::string& method = c.head.method;
  if (path == kPostPath) {
    if (method != "POST") return respond(c, 405, kPlain, "use POST\n", "Allow: POST\r\n");
    return handlePost(c, body);
  }
  if (path.rfind(kPagePrefix, 0) == 0) {
    if (method != "GET" && method != "HEAD") return respond(c, 405, kPlain, "use GET\n", "Allow: GET, HEAD\r\n");
    return handlePage(c, std::string_view(path).substr(kPagePrefix.size()), method == "HEAD");
  }
  if (path == "/health") {
    if (method != "GET" && method != "HEAD") return respond(c, 405, kPlain, "use GET\n", "Allow: GET, HEAD\r\n");
    // Healthy means posts can be stored now: the writer answers.
    std::uint64_t ticket = nextTicket_++;
    c.waitingTicket = ticket;
    c.probeStart = nowMs();
    c.probeHeadOnly = method == "HEAD";
    waiting_.emplace(ticket, c.fd);
    shared_.writer->probe(ticket, index_);
    return;
  }
  respond(c, 404, kPlain, "not found\n");
}

void Server::handlePost(Connection& c, std::string_view body) {
  if (!c.head.formBody) return fail(c, 415, "send application/x-www-form-urlencoded");
  auto parsed = parseScoreForm(body);
  if (auto* error = std::get_if<FormError>(&parsed)) return fail(c, error->status, error->reason);
  auto& form = std::get<ScoreForm>(parsed);
  ScorePost post;
  post.deviceId = std::move(form.deviceId);
  post.keyHash = hashDeviceKey(form.deviceKey);
  post.score = form.score;
  post.level = form.level;
  post.atMicros = wallMicros();
  std::uint64_t ticket = nextTicket_++;
  c.waitingTicket = ticket;
  waiting_.emplace(ticket, c.fd);
  shared_.writer->submit(std::move(post), ticket, index_);
}

void Server::handlePage(Connection& c, std::string_view rest, bool headOnly) {
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return fail(c, 404, "the address needs BALANCE/DEVICEID");
  auto balance = parseInt64(rest.substr(0, slash));
  if (!balance) return fail(c, 400, "balance is not a whole number in range");
  std::string deviceId;
  if (!percentDecode(rest.substr(slash + 1), false, deviceId)) return fail(c, 400, "malformed percent-encoding");
  if (deviceId.find('\0') != std::string::npos) return fail(c, 400, "NUL byte in deviceID");
  if (auto why = checkDeviceId(deviceId)) return fail(c, 400, *why);
  {
    std::shared_lock lock(board_.mutex());
    renderer_.render(board_, deviceId, *balance, pageBuffer_);
  }
  respond(c, 200, kHtml, pageBuffer_, shared_.pageHeaders, headOnly);
}

void Server::fail(Connection& c, int status, std::string_view reason) {
  std::string text(reason);
  text += '\n';
  respond(c, status, kPlain, text);
}

void Server::respond(Connection& c, int status, std::string_view type, std::string_view body, std::string_view extra,
                     bool headOnly) {
  // After a refused head or body the rest of the stream cannot be trusted
  // to line up with a request, so such answers end the connection.
  bool keep = c.keepAlive && !draining_ && status != 400 && status != 408 && status != 411 && status != 413 && status != 431 &&
              status != 505 && status != 417;
  if (c.out.size() == c.outSent) {
    c.out.clear();
    c.outSent = 0;
  }
  appendResponse(c.out, status, type, body, keep, extra, headOnly);
  if (!keep) c.closeAfterWrite = true;
  flush(c);
}

void Server::flush(Connection& c) {
  int fd = c.fd;
  while (c.outSent < c.out.size()) {
    ssize_t n = ::send(fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
    if (n > 0) {
      c.outSent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (c.writeStart == 0) c.writeStart = nowMs();
      watch(c);
      return;
    }
    closeConnection(fd);
    return;
  }
  c.out.clear();
  c.outSent = 0;
  c.writeStart = 0;
  if (c.closeAfterWrite && c.waitingTicket == 0) {
    // Half-close first so that the client reads the whole answer before the
    // connection goes, even if it sent more than we read.
    ::shutdown(fd, SHUT_WR);
    closeConnection(fd);
    return;
  }
  c.idleSince = nowMs();
  if (draining_ && idle(c) && c.requestStart == 0) {
    closeConnection(fd);
    return;
  }
  watch(c);
}

void Server::onWritable(Connection& c) {
  int fd = c.fd;
  flush(c);
  if (conns_.count(fd) && c.out.empty()) process(c);
}

void Server::takeOutcomes() {
  for (PostOutcome& o : shared_.writer->takeOutcomes(index_)) {
    auto w = waiting_.find(o.ticket);
    if (w == waiting_.end()) continue;
    int fd = w->second;
    waiting_.erase(w);
    auto it = conns_.find(fd);
    if (it == conns_.end() || it->second->waitingTicket != o.ticket) continue;  // the client left; the post stands
    Connection& c = *it->second;
    c.waitingTicket = 0;
    c.probeStart = 0;
    bool headOnly = std::exchange(c.probeHeadOnly, false);
    std::string text = o.reason + "\n";
    respond(c, o.status, kPlain, text, o.status == 503 ? "Retry-After: 1\r\n" : "", headOnly);  // may close c
    if (conns_.count(fd)) {
      c.requestStart = c.in.empty() ? 0 : nowMs();
      process(c);
    }
  }
}

void Server::checkTimeouts(std::int64_t now) {
  std::vector<int> late;
  std::vector<int> slow;
  std::vector<int> stuck;
  for (auto& [fd, cp] : conns_) {
    Connection& c = *cp;
    // The writer always answers a post; a health check that waits this long
    // has its answer already: the database is not taking writes.
    if (c.waitingTicket != 0 && c.probeStart != 0 && now - c.probeStart > kProbeTimeoutMs) stuck.push_back(fd);
    if (c.waitingTicket != 0) continue;
    if (c.out.size() > c.outSent) {
      if (now - c.writeStart > options_.requestTimeoutMs) late.push_back(fd);
    } else if (c.requestStart != 0) {
      if (now - c.requestStart > options_.requestTimeoutMs) slow.push_back(fd);
    } else if (now - c.idleSince > options_.idleTimeoutMs) {
      late.push_back(fd);
    }
  }
  for (int fd : late) closeConnection(fd);
  for (int fd : stuck) {
    auto it = conns_.find(fd);
    if (it == conns_.end()) continue;
    Connection& c = *it->second;
    c.waitingTicket = 0;  // the writer's late answer finds no one waiting
    c.probeStart = 0;
    bool headOnly = std::exchange(c.probeHeadOnly, false);
    respond(c, 503, kPlain, "unhealthy: the database is not answering\n", "Retry-After: 1\r\n", headOnly);
    if (conns_.count(fd)) {  // respond may have closed it
      c.requestStart = c.in.empty() ? 0 : now;
      process(c);
    }
  }
  if (acceptPaused_ && now - pausedAt_ >= 100) resumeAccepting();
  for (int fd : slow) {
    auto it = conns_.find(fd);
    if (it == conns_.end()) continue;
    Connection& c = *it->second;
    c.keepAlive = false;
    c.in.clear();
    c.haveHead = false;
    c.requestStart = 0;
    respond(c, 408, kPlain, "request took too long\n");
  }
  if (index_ == 0 && now - lastPrune_ > 10000) {
    limiter_.prune(now);
    lastPrune_ = now;
  }
}

void Server::beginShutdown() {
  if (draining_) return;
  draining_ = true;
  drainDeadline_ = nowMs() + options_.shutdownGraceMs;
  // Loop 0 took the signal; it tells the others.
  if (index_ == 0) {
    for (Server* other : loops_) {
      if (other != this) other->wake();
    }
  }
  listening_ = false;
  if (!acceptPaused_) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
  ::close(listenFd_);
  listenFd_ = -1;
  // A request that reached us before the signal is still ours to answer,
  // even if the loop has not read it yet: read what is there first.
  std::vector<int> fds;
  for (auto& [fd, c] : conns_) fds.push_back(fd);
  for (int fd : fds) {
    auto it = conns_.find(fd);
    if (it != conns_.end() && it->second->waitingTicket == 0) onReadable(*it->second);
  }
  fds.clear();
  for (auto& [fd, c] : conns_) {
    if (idle(*c) && c->requestStart == 0) fds.push_back(fd);
  }
  for (int fd : fds) closeConnection(fd);
}

void Server::closeConnection(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  if (it->second->counted) shared_.perClient.give(it->second->peer);
  conns_.erase(it);
  resumeAccepting();  // a descriptor is free again
}

}  // namespace

// Descriptors open in this process now.
std::size_t openDescriptors() {
  std::size_t n = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
       it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    ++n;
  }
  return n > 0 ? n - 1 : 0;  // the iterator's own
}

// Every connection is a descriptor: takes the hard limit on open files as
// the soft one, and returns how many connections per loop fit under it with
// room to spare for the database (a log, a reconnect) and the odd file.
std::size_t connectionsThatFit(std::size_t loops) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return SIZE_MAX;
  if (lim.rlim_cur != lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (raised.rlim_cur == RLIM_INFINITY) raised.rlim_cur = 1 << 20;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  if (lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  constexpr std::size_t kSpare = 32;
  std::size_t used = openDescriptors() + kSpare;
  std::size_t limit = static_cast<std::size_t>(lim.rlim_cur);
  return limit > used + loops ? (limit - used) / loops : 1;
}

int runServer(const ServerOptions& given, std::unique_ptr<Storage> storage) {
  ServerOptions options = given;
  // Blocked before any thread starts, so that only loop 0's signalfd sees them.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  Shared shared(options);
  storage->forEachPlayer([&](PlayerRow&& row) { shared.board.apply(std::move(row)); });
  {
    std::shared_lock lock(shared.board.mutex());
    std::fprintf(stderr, "velmora-scores: %zu players on the board\n", shared.board.size());
  }

  std::string bound;
  shared.listenFds = openListeners(options, bound);
  if (shared.listenFds.empty()) return 2;

  std::vector<std::unique_ptr<Server>> loops;
  std::vector<Server*> all;
  std::vector<int> wakeFds;
  for (std::size_t i = 0; i < options.threads; ++i) {
    loops.push_back(std::make_unique<Server>(shared, i));
    if (!loops.back()->setUp()) {
      std::fprintf(stderr, "velmora-scores: cannot set up the event loop: %s\n", std::strerror(errno));
      return 2;
    }
    all.push_back(loops.back().get());
    wakeFds.push_back(loops.back()->wakeFd());
  }
  for (auto& loop : loops) loop->loops_ = all;

  Writer writer(std::move(storage), shared.board, wakeFds, options.pollMs);
  shared.writer = &writer;

  // Counted once everything else is open. The loops read the limit from
  // `options`, which they only start reading below.
  std::size_t fit = connectionsThatFit(options.threads);
  if (options.maxConnections > fit) {
    std::fprintf(stderr, "velmora-scores: --max-connections lowered to %zu per loop to fit the open-file limit\n",
                 fit);
    options.maxConnections = fit;
  }
  writer.start();

  std::printf("listening on %s\n", bound.c_str());
  std::fflush(stdout);

  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < loops.size(); ++i) threads.emplace_back([&, i] { loops[i]->run(); });
  loops[0]->run();
  for (std::thread& t : threads) t.join();

  // Every post a loop handed over is stored before the process ends, even
  // when its client has given up waiting.
  writer.stop();
  for (auto& loop : loops) loop->takeOutcomes();
  std::fprintf(stderr, "velmora-scores: stopped\n");
  return 0;
}

}  // namespace velmora::scores
