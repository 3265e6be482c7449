/*
 * Runs the server as a child process, speaks HTTP to it over plain loopback sockets, and builds
 * the surroundings a test may need: a private PostgreSQL, a tmpfs that can be filled, a proxy that
 * can drop connections. ServerProcess learns the port from the child's output, and that port is
 * what request() and Client take. The PostgreSQL server is shared by the whole test process: the
 * first call of instance() creates it and a global GoogleTest environment stops it. Failed set-up
 * mostly surfaces as an exception, while an answer that never came is a Response with status 0.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vm::scores::testing {

namespace {

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, hence the cast for bytes above
  // 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Runs a program, its output going to `logPath`; returns its exit status.
int runProgram(const std::vector<std::string>& argv, const std::string& logPath) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Appending lets several runs share one log, as initdb and the pg_ctl attempts do, so an error
    // message can quote them all.
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    // With stdin on /dev/null a program that asks a question gets end of file instead of waiting
    // on the terminal.
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // execvp wants a null-terminated array of char*. It does not change the strings, and argv
    // outlives the call.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp failed. stderr already points to the log, so the reason lands
    // there; _exit then skips the exit handlers and stdio buffers inherited from the parent.
    std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, which does not mean the child has ended.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by signal becomes -1, so callers can treat anything but 0 as failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as "", so error messages can include logs that may not exist.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Binds to port 0 so that the kernel picks a port, then reads back which one. The port is released
// again before returning, so it is a likely free port and not a reservation; the Postgres
// constructor retries for that reason.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// Compares names without regard to case and returns the first match. "content-length" finds
// "Content-Length: 12" and gives "12", the leading spaces removed.
std::string Response::header(const std::string& name) const {
  std::string want = lower(name) + ":";
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    // getline splits at '\n' and leaves the '\r' of the HTTP line ending behind.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lower(line.substr(0, want.size())) == want) {
      std::string v = line.substr(want.size());
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      return v;
    }
  }
  return "";
}

// The destructor does not run when a constructor throws, so both failure paths close the socket
// themselves. A source address has to be bound before connect, which would otherwise pick one.
Client::Client(int port, const std::string& source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd_);
      throw std::runtime_error("bind to " + source + ": " + std::strerror(errno));
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Taken before close(), which may overwrite errno.
    std::string why = std::strerror(errno);
    ::close(fd_);
    throw std::runtime_error("connect: " + why);
  }
}

Client::~Client() {
  if (fd_ >= 0) ::close(fd_);
}

void Client::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
    // closed connection into an error instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close early (413, 408); the answer tells
    sent += static_cast<std::size_t>(n);
  }
}

// Parses what buffer_ already holds before waiting for more, so a second pipelined answer that
// arrived with the first is returned by the next call without touching the socket. One deadline
// covers the whole answer, not each recv. On timeout or close the result has status 0, and bytes
// received so far stay in buffer_.
Response Client::read(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      Response r;
      // end + 2 keeps the line ending of the last header but not the blank line.
      r.head = buffer_.substr(0, end + 2);
      // In "HTTP/1.1 200 OK" the status starts at index 9 and ends at 11; the size check makes
      // sure those characters exist.
      if (r.head.size() > 12) r.status = std::atoi(r.head.c_str() + 9);
      // Without the header this is atol("") = 0, so the answer counts as complete with an empty
      // body.
      std::size_t length = static_cast<std::size_t>(std::atol(r.header("Content-Length").c_str()));
      // 100 Continue is an interim answer without a body; it is dropped and the loop looks for the
      // final one.
      if (r.status == 100) {
        buffer_.erase(0, end + 4);
        continue;
      }
      // When part of the body is still missing, control falls through to receive more, and the
      // head is parsed again next time round.
      if (buffer_.size() >= end + 4 + length) {
        r.body = buffer_.substr(end + 4, length);
        buffer_.erase(0, end + 4 + length);
        return r;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Response{};
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return Response{};
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return Response{};
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

// A close shows up as recv() returning 0, and a reset as an error, so pending data has to be read
// first. It goes to buffer_, where a later read() still finds it.
bool Client::waitClosed(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

Response request(int port, const std::string& method, const std::string& path, const std::string& body,
                 const std::string& extraHeaders) {
  Client c(port);
  std::string req = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders;
  if (method == "POST") {
    // A Content-Type in extraHeaders replaces the default. The search is case-sensitive, and the
    // lines in extraHeaders must bring their own "\r\n".
    if (extraHeaders.find("Content-Type") == std::string::npos) {
      req += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  req += "\r\n" + body;
  c.send(req);
  return c.read();
}

Response post(int port, const std::string& body) { return request(port, "POST", "/post/velmo/score/", body); }

// The id goes into the path as given, so the caller encodes it first.
Response page(int port, const std::string& balance, const std::string& encodedDeviceId) {
  return request(port, "GET", "/get/velmo/webviewleaderboard/alltime/" + balance + "/" + encodedDeviceId);
}

std::string encode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. '{' is 0x7B and becomes
  // "%7B"; a two-byte UTF-8 character becomes two escapes.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Level 3 gives the JSON {"levelNumber": 3}, sent as %7B%22levelNumber%22%3A%203%7D. The score
// needs no encoding, being digits with at most a minus sign.
std::string scoreForm(const std::string& deviceId, const std::string& key, long long score, int level) {
  return "status=postScore&deviceID=" + encode(deviceId) + "&score=" + std::to_string(score) +
         "&userData=" + encode("{\"levelNumber\": " + std::to_string(level) + "}") + "&deviceKey=" + encode(key);
}

// pid_ is positive only while the child has not been reaped, so a test that ends early leaves
// neither a running server nor a zombie.
ServerProcess::~ServerProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!stderrPath_.empty()) ::unlink(stderrPath_.c_str());
}

// The child's stderr goes to a file, which can be read at any time and never fills up like a pipe
// nobody drains. stdout is a pipe, read here until the first line is complete.
bool ServerProcess::start(const std::vector<std::string>& args, const std::vector<std::string>& wrapper) {
  char path[] = "/tmp/velmora-scores-stderr-XXXXXX";
  int errFd = ::mkstemp(path);
  stderrPath_ = path;
  int out[2];
  // dup2 clears close-on-exec on its copy, so after exec the child holds the pipe as stdout only,
  // and the read end sees end of file once stdout is closed.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(errFd, 2);
    // With a wrapper, pid_ is the wrapper's process. It is the server's too only if the wrapper
    // execs the program in place instead of forking.
    std::vector<std::string> all = wrapper;
    all.push_back(VELMORA_SCORES_BIN);
    all.insert(all.end(), args.begin(), args.end());
    // The pointers refer into `all`, so they are collected after its last insertion, which could
    // have moved the strings.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(errFd);
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // Short waits let the loop check the deadline again even when nothing arrives.
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // Anything else (--help's text, say) is read to its end, so the program
  // is not cut off by a closed pipe halfway through writing it.
  if (line.rfind("listening on ", 0) != 0) {
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline && ::read(out[0], buf, sizeof buf) > 0) {
    }
  }
  ::close(out[0]);
  // The port follows the last colon; atoi stops at the newline after it.
  std::size_t colon = line.rfind(':');
  if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) {
    // Collects the exit status, so exitStatus() is valid once start() has returned false.
    wait();
    return false;
  }
  port_ = std::atoi(line.c_str() + colon + 1);
  return port_ > 0;
}

void ServerProcess::signalTerm() {
  // The guard matters: kill() with pid -1 would signal every process this user may signal.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

void ServerProcess::signalKill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// Can be called again: once the child is reaped, the stored status is returned. Resetting pid_
// keeps later signals from hitting an unrelated process that got the same number.
int ServerProcess::wait() {
  if (pid_ <= 0) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // Exit code 3 gives 3, death by SIGKILL (9) gives -9.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return status_;
}

int ServerProcess::stop() {
  signalTerm();
  return wait();
}

// The file lives until the destructor, so this also works after the server has ended.
std::string ServerProcess::errorOutput() const { return readFile(stderrPath_); }

SmallDisk::SmallDisk(std::size_t bytes) {
  std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  // A refused mount is recorded and not thrown, so a test can check mounted() and decide what to
  // do.
  if (::mount("velmora-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) +
           "): full-disk tests need root or CAP_SYS_ADMIN";
  }
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files are still open. dir_ is destroyed after this body, so its
  // folder is removed once the mount is out of the way.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

std::size_t SmallDisk::fill() {
  int fd = ::open((path() + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(std::string("cannot make the filler: ") + std::strerror(errno));
  std::size_t total = 0;
  std::string block(4096, 'f');
  // Whole blocks first, then single bytes for what is left of the last one.
  for (std::size_t piece : {block.size(), std::size_t{1}}) {
    for (;;) {
      ssize_t n = ::write(fd, block.data(), piece);
      // A full disk ends the pass with an error; a short write still counts, and the next attempt
      // continues after it.
      if (n <= 0) break;
      total += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return total;
}

bool SmallDisk::remountReadOnly() {
  // A remount sets the flags anew, so nosuid and nodev are given again.
  return ::mount("velmora-test", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                 nullptr) == 0;
}

void SmallDisk::free() { ::unlink((path() + "/filler").c_str()); }

long ServerProcess::cpuMs() const {
  // Fields 14 and 15 of /proc/PID/stat, after the parenthesised name.
  std::string stat = readFile("/proc/" + std::to_string(pid_) + "/stat");
  // The name may itself contain parentheses, so the last one marks its end. A process that is gone
  // has no stat file, and the result is -1.
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string skip;
  // The text now starts at field 3. Counting i from 3 to 13 skips eleven fields and leaves field
  // 14 next.
  for (int i = 3; i < 14; ++i) fields >> skip;
  long user = 0, system = 0;
  fields >> user >> system;
  // The fields are in clock ticks: at 100 ticks a second, 7 ticks are 70 ms.
  return (user + system) * 1000 / ::sysconf(_SC_CLK_TCK);
}

// The socket listens before the thread starts, so port() is usable as soon as the constructor
// returns, and early connections wait in the backlog.
TcpProxy::TcpProxy(int targetPort) : target_(targetPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0) {
    throw std::runtime_error("proxy cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The destructor writes a byte to this pipe to get run() out of poll().
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  wakeFd_ = pipeFds[0];
  stopFd_ = pipeFds[1];
  thread_ = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy() {
  char stop = 's';
  ssize_t n = ::write(stopFd_, &stop, 1);
  (void)n;
  // The thread must have ended before the descriptors it polls are closed.
  thread_.join();
  for (int fd : {wakeFd_, stopFd_, listenFd_}) ::close(fd);
}

// Only sets the flag. run() closes the connections on its next pass, normally within its 50 ms
// poll timeout, so `pairs` belongs to one thread and needs no lock.
void TcpProxy::cut() { cut_ = true; }
void TcpProxy::restore() { cut_ = false; }

void TcpProxy::run() {
  std::vector<std::pair<int, int>> pairs;  // (client, server) descriptors
  auto closeAll = [&] {
    for (auto& [a, b] : pairs) {
      ::close(a);
      ::close(b);
    }
    pairs.clear();
  };
  for (;;) {
    if (cut_ && !pairs.empty()) closeAll();
    // The poll list is rebuilt on every pass: index 0 is the stop pipe, 1 the listener, and pair i
    // takes 2 + 2i (client) and 3 + 2i (server).
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (auto& [a, b] : pairs) {
      fds.push_back({a, POLLIN, 0});
      fds.push_back({b, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), 50) < 0) continue;
    if (fds[0].revents) break;
    const std::size_t polled = pairs.size();  // an accept below adds one that was not polled
    if (fds[1].revents & POLLIN) {
      int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0 && cut_) {
        ++refused_;
        ::close(client);
      } else if (client >= 0) {
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(target_));
        // If the target does not accept, the client is closed too and sees the server as down.
        if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
          pairs.emplace_back(client, server);
        } else {
          ::close(client);
          ::close(server);
        }
      }
    }
    std::vector<std::size_t> dead;
    for (std::size_t i = 0; i < polled; ++i) {
      for (int side = 0; side < 2; ++side) {
        // For the server side of pair 1 this is 2 + 2 * 1 + 1 = 5.
        const pollfd& p = fds[2 + 2 * i + side];
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
        int other = side == 0 ? pairs[i].second : pairs[i].first;
        // The sockets block, so send() takes the whole piece unless the connection fails. End of
        // file or an error on one side ends both directions.
        if (n <= 0 || ::send(other, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
          // Leaving the inner loop records a pair once even if both sides failed; a second entry
          // would close and erase the wrong pair.
          dead.push_back(i);
          break;
        }
      }
    }
    // The indexes ascend, so erasing from the back keeps the rest valid: with 0 and 2 dead,
    // removing 2 first leaves 0 in place.
    for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
      ::close(pairs[*it].first);
      ::close(pairs[*it].second);
      pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
  closeAll();
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/velmora-scores-test-XXXXXX";
  // mkdtemp replaces the X characters in tmpl with the name it created.
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

namespace {
Postgres* postgresServer = nullptr;
std::string postgresFailure;
}  // namespace

Postgres& Postgres::instance() {
  // One server for the whole test run; a failure to start is kept, so that
  // every PostgreSQL test fails with the same reason instead of retrying.
  if (postgresServer == nullptr) {
    if (!postgresFailure.empty()) throw std::runtime_error(postgresFailure);
    try {
      postgresServer = new Postgres();
    } catch (const std::exception& e) {
      postgresFailure = e.what();
      throw;
    }
  }
  return *postgresServer;
}

Postgres::Postgres() {
  glob_t found{};
  ::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found);
  for (std::size_t i = 0; i < found.gl_pathc; ++i) {
    std::string p = found.gl_pathv[i];
    // The highest version sorts last.
    bin_ = p.substr(0, p.size() - std::strlen("/initdb"));
  }
  ::globfree(&found);
  if (bin_.empty()) {
    throw std::runtime_error("PostgreSQL server binaries not found under /usr/lib/postgresql (install postgresql)");
  }

  char tmpl[] = "/tmp/velmora-scores-pg-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
  std::vector<std::string> prefix;
  // PostgreSQL refuses to run as root, so as root (CI) it runs as its own user.
  if (::geteuid() == 0) {
    const passwd* user = ::getpwnam("postgres");
    if (user == nullptr) user = ::getpwnam("nobody");
    if (user == nullptr) throw std::runtime_error("running as root and there is no postgres or nobody user");
    // mkdtemp makes the folder accessible to its owner alone, so the user that runs PostgreSQL has
    // to own it.
    if (::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
      throw std::runtime_error("chown of the PG folder failed");
    }
    prefix = {"runuser", "-u", user->pw_name, "--"};
  }
  std::string log = dir_ + "/setup.log";
  // Puts the runuser prefix before a command; when not root the prefix is empty and the command
  // stays unchanged.
  auto as = [&](std::vector<std::string> cmd) {
    cmd.insert(cmd.begin(), prefix.begin(), prefix.end());
    return cmd;
  };
  // "trust" lets clients in without a password, which is why the URLs from freshDatabase() have
  // none.
  if (runProgram(as({bin_ + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                     "--locale=C", "--no-sync"}),
                 log) != 0) {
    throw std::runtime_error("initdb failed:\n" + readFile(log));
  }
  // Another process may take the port between freePort() and the start, so each attempt picks a
  // new one.
  for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
    port_ = freePort();
    // The sync settings trade crash durability for speed, which costs nothing as the data is
    // deleted after the run. -k keeps the Unix socket in this folder, which the PostgreSQL user
    // can write.
    std::string opts = "-p " + std::to_string(port_) + " -k " + dir_ +
                       " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off"
                       " -c full_page_writes=off -c max_connections=200";
    // -w makes pg_ctl wait up to 60 seconds until the server is ready, so status 0 means it can be
    // used.
    running_ = runProgram(as({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60",
                              "-o", opts, "start"}),
                          log) == 0;
  }
  if (!running_) {
    throw std::runtime_error("PostgreSQL did not start:\n" + readFile(log) + readFile(dir_ + "/server.log"));
  }
}

// Names come from a counter (velmora_1, velmora_2), so tests sharing the server get separate
// databases. CREATE DATABASE needs an existing one to connect to, here "postgres".
std::string Postgres::freshDatabase() {
  std::string name = "velmora_" + std::to_string(++databases_);
  std::string admin = "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=postgres";
  PGconn* conn = PQconnectdb(admin.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to conn, so it is copied before PQfinish frees it. A failed connection
    // has to be finished too.
    std::string why = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("cannot reach the test PostgreSQL: " + why);
  }
  PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  std::string why = PQerrorMessage(conn);
  PQclear(r);
  PQfinish(conn);
  if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
  return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void Postgres::stop() {
  if (!running_) return;
  // "immediate" skips the shutdown checkpoint; the data folder is deleted right after.
  std::vector<std::string> cmd{bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"};
  if (::geteuid() == 0) {
    // pg_ctl refuses to run as root, and the owner of the folder tells which user the constructor
    // chose.
    struct stat st {};
    ::stat(dir_.c_str(), &st);
    const passwd* user = ::getpwuid(st.st_uid);
    if (user) cmd.insert(cmd.begin(), {"runuser", "-u", user->pw_name, "--"});
  }
  runProgram(cmd, "/dev/null");
  running_ = false;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

namespace {
// Stops the private PostgreSQL after the last test, if one was started.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    // stop() has to come before delete, since Postgres has no destructor that would end the
    // server.
    if (postgresServer != nullptr) postgresServer->stop();
    delete postgresServer;
    postgresServer = nullptr;
  }
};
// Environments must be registered before RUN_ALL_TESTS; initialising a global does that without
// help from main(). GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kPgEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);
}  // namespace

}  // namespace vm::scores::testing
