#include "event_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "http.h"
#include "log.h"

namespace vm::scores {

// [SECTIONS]
//   Clocks and listening sockets
//   Connections
//   The loop: set-up, wake-ups, run
//   Accepting
//   Reading and handling requests
//   Answers and writing
//   Outcomes, time-outs and shutdown

// ---- Clocks and listening sockets ---------------------------------------------------------------

namespace {

// Past these, a connection is not read until the client takes its answers.
constexpr std::size_t kReadCap = kMaxHeadBytes + kMaxBodyBytes;
constexpr std::size_t kOutCap = 256 * 1024;
// Methods HTTP defines: any other is 501, one of these where it does not apply 405.
bool knownMethod(std::string_view m) {
  for (std::string_view known : {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "CONNECT", "TRACE"}) {
    if (m == known) return true;
  }
  return false;
}

// The answer when every connection slot is taken.
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5\r\nConnection: close\r\n\r\nbusy\n";
// A health check the database has not answered in this time is answered 503.
constexpr std::int64_t kProbeTimeoutMs = 2000;

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::vector<int> openListeners(const ServerOptions& options, std::string& boundText) {
  addrinfo hints{};
  hints.ai_family = 0;  // IPv4 or IPv6, whichever the host names
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string port = std::to_string(options.port);
  int rc = ::getaddrinfo(options.host.empty() ? nullptr : options.host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    log::error("cannot resolve " + options.host + ": " + ::gai_strerror(rc));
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
    log::error("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + lastError);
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
      log::error(std::string("cannot add a listening socket: ") + std::strerror(errno));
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

// ---- Connections --------------------------------------------------------------------------------

struct EventLoop::Connection {
  int fd = -1;
  std::string peer;           // the client, as clientOf() names it
  bool counted = false;       // holds one of its client's connection slots
  bool healthOnly = false;    // taken in one of the slots kept for /health
  bool viaProxy = false;      // from a --trusted-proxy
  bool proxyLineDue = false;  // a PROXY line may still come first
  std::string client;         // the client as the proxy named it, else peer
  std::string requestClient;  // the client of the request under way (X-Forwarded-For)
  std::string in;
  std::string out;
  std::size_t outSent = 0;
  bool haveHead = false;
  RequestHead head;
  bool sentContinue = false;
  std::uint64_t waitingTicket = 0;  // a post or a health check is with the writer
  std::int64_t probeStart = 0;      // when the health check went to the writer, 0 for a post
  bool probeHeadOnly = false;
  bool keepAlive = true;  // of the request being answered
  bool closeAfterWrite = false;
  std::uint32_t events = EPOLLIN;  // what epoll watches for
  bool stalled = false;            // readable, but not to be read until it catches up
  std::int64_t requestStart = 0;   // first byte of the request under way, 0 when none
  std::int64_t idleSince = 0;
  std::int64_t writeStart = 0;
  std::int64_t handledUs = 0;  // when the request under way was read whole
  SiteBody body;               // a site file's bytes, sent after `out`; nothing is read meanwhile
  int queuedAtWrite = 0;       // bytes in the kernel's send queue at writeStart
};

namespace {
// What is still to be sent on `c`.
std::size_t pendingOut(const EventLoop::Connection& c) { return c.out.size() - c.outSent + c.body.length; }
}  // namespace

// The request under way on `c`, as its route answers it.
class EventLoop::ConnectionExchange final : public Exchange {
 public:
  ConnectionExchange(EventLoop& loop, Connection& c) : loop_(loop), c_(c) {}
  void respond(int status, std::string_view contentType, std::string_view body, std::string_view extraHeaders,
               bool headOnly) override {
    loop_.respond(c_, status, contentType, body, extraHeaders, headOnly);
  }
  void submit(ScorePost post) override { loop_.submit(c_, std::move(post)); }
  void probe(bool headOnly) override { loop_.probe(c_, headOnly); }

 private:
  EventLoop& loop_;
  Connection& c_;
};

EventLoop::EventLoop(LoopShared& shared, std::size_t index)
    : shared_(shared),
      options_(shared.options),
      limiter_(shared.limiter),
      index_(index),
      routes_(shared.options, shared.board, shared.metrics) {}

// ---- The loop: set-up, wake-ups, run ------------------------------------------------------------

EventLoop::~EventLoop() {
  for (auto& [fd, c] : conns_) ::close(fd);
  for (int fd : {listenFd_, epollFd_, wakeFd_, signalFd_}) {
    if (fd >= 0) ::close(fd);
  }
}

void EventLoop::wake() {
  std::uint64_t one = 1;
  ssize_t n = ::write(wakeFd_, &one, sizeof one);
  (void)n;
}

bool EventLoop::idle(const Connection& c) const { return c.in.empty() && pendingOut(c) == 0 && c.waitingTicket == 0; }

bool EventLoop::setUp() {
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (index_ == 0) {
    // Signals become readable events of loop 0; every thread inherits the
    // blocked mask, so no other thread ever sees them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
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

void EventLoop::run() {
  std::int64_t lastSweep = nowMs();
  epoll_event events[256];
  for (;;) {
    if (draining_ && (conns_.empty() || nowMs() >= drainDeadline_)) break;
    int n = ::epoll_wait(epollFd_, events, 256, 100);
    if (n < 0 && errno != EINTR) {
      log::error(std::string("epoll_wait: ") + std::strerror(errno));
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
        // SIGHUP opens the log files again (after logrotate moved them) and
        // changes nothing else; SIGTERM and SIGINT drain and stop.
        signalfd_siginfo info;
        bool stop = false;
        while (::read(signalFd_, &info, sizeof info) > 0) {
          if (info.ssi_signo == SIGHUP) {
            log::reopen();
          } else {
            stop = true;
          }
        }
        if (stop) {
          if (!shared_.stopping) {
            log::info("shutting down: no new connections; answering what is under way");
            sd_notify(0, "STOPPING=1");
          }
          shared_.stopping = true;
          beginShutdown();
        }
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

// ---- Accepting ----------------------------------------------------------------------------------

void EventLoop::acceptAll() {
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
    if (conns_.size() >= options_.maxConnections + kHealthSlots) {
      shared_.metrics.refused(Refusal::kBusy);
      refuse(kBusy);
      continue;
    }
    std::string client = clientOf(addr);
    // A proxy's connections carry many clients: no cap per address for them.
    bool viaProxy = shared_.proxies.trusts(addr);
    if (!viaProxy && !shared_.perClient.take(client)) {
      shared_.metrics.refused(Refusal::kPerAddress);
      refuse(
          "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 36\r\nRetry-After: 1\r\nConnection: close\r\n\r\n"
          "too many connections from one client\n");
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->client = client;
    c->peer = std::move(client);
    c->counted = !viaProxy;
    c->viaProxy = c->proxyLineDue = viaProxy;
    c->healthOnly = conns_.size() >= options_.maxConnections;
    // A new connection has the request time-out to send its first request.
    c->requestStart = nowMs();
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    conns_.emplace(fd, std::move(c));
    shared_.metrics.opened();
  }
}

// Out of descriptors, the listening socket stays readable and accept fails
// at once: watching it would spin the loop. It goes off the watch until a
// connection of this loop closes, or a sweep later (another loop or the
// writer may have freed one), so the waiting clients queue in the backlog.
void EventLoop::pauseAccepting() {
  if (acceptPaused_ || !listening_) return;
  acceptPaused_ = true;
  pausedAt_ = nowMs();
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
  if (pausedAt_ - lastFdWarning_ >= 5000) {
    log::warn("out of file descriptors (" + std::to_string(conns_.size()) +
              " connections open here): new connections wait until one closes");
    lastFdWarning_ = pausedAt_;
  }
}

void EventLoop::resumeAccepting() {
  if (!acceptPaused_ || !listening_) return;
  acceptPaused_ = false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listenFd_;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
}

// ---- Reading and handling requests --------------------------------------------------------------

void EventLoop::onReadable(Connection& c) {
  char buf[16384];
  int fd = c.fd;
  for (;;) {
    // While a post is with the writer, or more than one full request waits,
    // stop reading: the kernel's buffers push back on the client. Only then
    // is the connection taken off the read watch, so a client that waits
    // for each answer (as the game does) costs no watch changes.
    if (c.waitingTicket != 0 || c.in.size() > kReadCap || pendingOut(c) >= kOutCap) {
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
      if (conns_.count(fd) && c.waitingTicket == 0 && pendingOut(c) == 0) {
        closeConnection(fd);
      } else if (conns_.count(fd)) {
        c.closeAfterWrite = true;
      }
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    closeConnection(fd);
    return;
  }
  process(c);
}

void EventLoop::process(Connection& c) {
  int fd = c.fd;
  while (conns_.count(fd) && c.waitingTicket == 0 && !c.closeAfterWrite && !c.in.empty() && !c.body.data &&
         c.out.size() - c.outSent < kOutCap) {
    if (c.proxyLineDue) {
      // A trusted proxy may open with a PROXY protocol v1 line (at most 107
      // bytes) that names the client; one that does not is taken as HTTP.
      if (c.in.size() < 6 && std::string_view("PROXY ").substr(0, c.in.size()) == c.in) break;
      c.proxyLineDue = false;
      if (c.in.rfind("PROXY ", 0) == 0) {
        std::size_t end = c.in.find("\r\n");
        if (end == std::string::npos && c.in.size() < 108) break;
        auto client = end == std::string::npos ? std::nullopt
                                               : TrustedProxies::parseProxyLine(std::string_view(c.in).substr(0, end));
        if (!client) {
          c.keepAlive = false;
          ConnectionExchange(*this, c).fail(400, "malformed PROXY line");
          return;
        }
        if (!client->empty()) c.client = *client;
        c.in.erase(0, end + 2);
        continue;
      }
    }
    if (!c.haveHead) {
      HeadError error;
      HeadStatus status = parseHead(c.in, c.head, error);
      if (status == HeadStatus::kIncomplete) break;
      if (status == HeadStatus::kError) {
        c.keepAlive = false;
        ConnectionExchange(*this, c).fail(error.status, error.reason);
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

void EventLoop::watch(Connection& c) {
  std::size_t pending = pendingOut(c);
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

void EventLoop::handle(Connection& c, std::string_view body) {
  c.handledUs = nowUs();
  c.requestClient = c.client;
  if (c.viaProxy && !c.head.forwardedFor.empty()) {
    std::string named = shared_.proxies.clientFrom(c.head.forwardedFor);
    if (!named.empty()) c.requestClient = std::move(named);
  }
  if (c.healthOnly) {
    c.closeAfterWrite = true;
    if (c.head.path != "/health") {
      shared_.metrics.refused(Refusal::kBusy);
      if (c.out.size() == c.outSent) c.out.clear(), c.outSent = 0;
      std::size_t before = c.out.size();
      c.out.append(kBusy);
      answered(c, before);
      return flush(c);
    }
  }
  // The site's files come before the rate limit: one page load asks for a hundred and more.
  if (shared_.site && Site::wants(c.head)) {
    if (c.out.size() == c.outSent) c.out.clear(), c.outSent = 0;
    c.closeAfterWrite = c.closeAfterWrite || !c.keepAlive || draining_;
    std::size_t before = c.out.size();
    shared_.site->answer(c.head, !c.closeAfterWrite, c.out, c.body);
    answered(c, before);
    return flush(c);
  }
  if (!knownMethod(c.head.method)) {
    respond(c, 501, kPlainText, "method not implemented\n");
    return;
  }
  if (shared_.site && c.head.method != "GET" && c.head.method != "HEAD" && Site::holds(c.head.path)) {
    respond(c, 405, kPlainText, "use GET\n", "Allow: GET, HEAD\r\n");
    return;
  }
  if (!limiter_.allow(c.requestClient, nowMs())) {
    shared_.metrics.refused(Refusal::kRate);
    respond(c, 429, kPlainText, "too many requests, slow down\n", "Retry-After: 1\r\n");
    return;
  }
  ConnectionExchange exchange(*this, c);
  routes_.handle(c.head, body, exchange);
}

void EventLoop::submit(Connection& c, ScorePost post) {
  std::uint64_t ticket = nextTicket_++;
  c.waitingTicket = ticket;
  waiting_.emplace(ticket, c.fd);
  shared_.writer->submit(std::move(post), ticket, index_);
}

void EventLoop::probe(Connection& c, bool headOnly) {
  std::uint64_t ticket = nextTicket_++;
  c.waitingTicket = ticket;
  c.probeStart = nowMs();
  c.probeHeadOnly = headOnly;
  waiting_.emplace(ticket, c.fd);
  shared_.writer->probe(ticket, index_);
}

// ---- Answers and writing ------------------------------------------------------------------------

void EventLoop::respond(Connection& c, int status, std::string_view type, std::string_view body, std::string_view extra,
                        bool headOnly) {
  // After a refused head or body the rest of the stream cannot be trusted
  // to line up with a request, so such answers end the connection.
  bool keep = c.keepAlive && !draining_ && status != 400 && status != 408 && status != 411 && status != 413 &&
              status != 431 && status != 505 && status != 417;
  if (c.out.size() == c.outSent) {
    c.out.clear();
    c.outSent = 0;
  }
  std::size_t before = c.out.size();
  std::string headers(extra);
  if (keep && c.head.http10) headers += "Connection: keep-alive\r\n";
  appendResponse(c.out, status, type, body, keep, headers, headOnly);
  answered(c, before);
  if (!keep) c.closeAfterWrite = true;
  flush(c);
}

// Counts the answer that starts at `from` in c.out, and writes its line in
// the access log.
void EventLoop::answered(Connection& c, std::size_t from) {
  int status = 0;
  // "HTTP/1.1 NNN "
  if (c.out.size() >= from + 12) {
    for (std::size_t i = from + 9; i < from + 12; ++i) status = status * 10 + (c.out[i] - '0');
  }
  Route route = routeOf(c.head.path, shared_.site != nullptr);
  shared_.metrics.request(route, status);
  std::int64_t micros = c.handledUs ? nowUs() - c.handledUs : 0;
  if (route == Route::kPost && status != 429) shared_.metrics.postLatency(micros);
  if (log::accessOn()) {
    log::access(c.requestClient.empty() ? c.client : c.requestClient, c.head.method, c.head.path, status,
                c.out.size() - from + c.body.length, micros);
  }
}

void EventLoop::flush(Connection& c) {
  int fd = c.fd;
  bool progressed = false;
  while (pendingOut(c) > 0) {
    // The head first, then the file's bytes straight from the one copy every answer shares.
    bool head = c.outSent < c.out.size();
    const char* from = head ? c.out.data() + c.outSent : c.body.data->data() + c.body.offset;
    std::size_t left = head ? c.out.size() - c.outSent : c.body.length;
    ssize_t n = ::send(fd, from, left, MSG_NOSIGNAL);
    if (n > 0) {
      progressed = true;
      if (head) {
        c.outSent += static_cast<std::size_t>(n);
      } else {
        c.body.offset += static_cast<std::size_t>(n);
        c.body.length -= static_cast<std::size_t>(n);
        if (c.body.length == 0) c.body = SiteBody{};
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (c.writeStart == 0 || progressed) {
        c.writeStart = nowMs();
        if (::ioctl(fd, SIOCOUTQ, &c.queuedAtWrite) != 0) c.queuedAtWrite = 0;
      }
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

void EventLoop::onWritable(Connection& c) {
  int fd = c.fd;
  flush(c);
  if (conns_.count(fd) && c.out.empty() && !c.body.data) process(c);
}

// ---- Outcomes, time-outs and shutdown -----------------------------------------------------------

void EventLoop::takeOutcomes() {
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
    respond(c, o.status, kPlainText, text, o.status == 503 ? "Retry-After: 1\r\n" : "", headOnly);  // may close c
    if (conns_.count(fd)) {
      c.requestStart = c.in.empty() ? 0 : nowMs();
      process(c);
    }
  }
}

void EventLoop::checkTimeouts(std::int64_t now) {
  std::vector<int> late;
  std::vector<int> slow;
  std::vector<int> stuck;
  for (auto& [fd, cp] : conns_) {
    Connection& c = *cp;
    // The writer always answers a post; a health check that waits this long
    // has its answer already: the database is not taking writes.
    if (c.waitingTicket != 0 && c.probeStart != 0 && now - c.probeStart > kProbeTimeoutMs) stuck.push_back(fd);
    if (c.waitingTicket != 0) continue;
    if (pendingOut(c) > 0) {
      // writeStart moves with every bit of progress: a stalled client is cut off, a slow
      // download of a large file is not. The kernel wakes us to write only once much of its
      // queue is free, so what the client took from that queue counts as progress too.
      if (c.writeStart != 0 && now - c.writeStart > options_.requestTimeoutMs) {
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued < c.queuedAtWrite) {
          c.queuedAtWrite = queued;
          c.writeStart = now;
        } else {
          late.push_back(fd);
        }
      }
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
    respond(c, 503, kPlainText, "unhealthy: the database is not answering\n", "Retry-After: 1\r\n", headOnly);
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
    respond(c, 408, kPlainText, "request took too long\n");
  }
  if (index_ == 0 && now - lastPrune_ > 10000) {
    limiter_.prune(now);
    lastPrune_ = now;
  }
}

void EventLoop::beginShutdown() {
  if (draining_) return;
  draining_ = true;
  drainDeadline_ = nowMs() + options_.shutdownGraceMs;
  // Loop 0 took the signal; it tells the others.
  if (index_ == 0) {
    for (EventLoop* other : peers_) {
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

void EventLoop::closeConnection(int fd) {
  auto it = conns_.find(fd);
  if (it == conns_.end()) return;
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  if (it->second->counted) shared_.perClient.give(it->second->peer);
  conns_.erase(it);
  shared_.metrics.closed();
  resumeAccepting();  // a descriptor is free again
}

}  // namespace vm::scores
