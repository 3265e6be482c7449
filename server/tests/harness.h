// Test harness: runs the real velmora-scores binary, talks HTTP to it over
// loopback, and starts a private PostgreSQL server for the tests that need one.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vm::scores::testing {

struct Response {
  int status = 0;  // 0 when the connection closed or timed out before an answer
  std::string head;
  std::string body;
  std::string header(const std::string& name) const;  // value or ""
};

// One client connection; answers are read one at a time, so keep-alive and
// pipelining can be tested.
class Client {
 public:
  // From `source` (another loopback address such as 127.0.0.2), or from
  // wherever the system picks.
  explicit Client(int port, const std::string& source = "");
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void send(const std::string& bytes);
  Response read(int timeoutMs = 5000);
  // True when the server closes the connection within the time.
  bool waitClosed(int timeoutMs);

 private:
  int fd_ = -1;
  std::string buffer_;
};

// One request on its own connection.
Response request(int port, const std::string& method, const std::string& path, const std::string& body = "",
                 const std::string& extraHeaders = "");
Response post(int port, const std::string& body);
Response page(int port, const std::string& balance, const std::string& encodedDeviceId);

// Percent-encodes for a form value or a path segment.
std::string encode(const std::string& text);
std::string scoreForm(const std::string& deviceId, const std::string& key, long long score, int level);

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the server and waits for its "listening on" line. Returns false
  // when it exited instead; exitStatus() and errorOutput() then tell why.
  // `wrapper` runs the server through another program (setpriv, prlimit).
  bool start(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {});
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Processor time the process has used so far, in milliseconds.
  long cpuMs() const;
  // SIGTERM, then waits; returns the exit status (-signal when killed).
  int stop();
  void signalTerm();
  // SIGKILL: the process gets no chance to tidy up, as in a crash.
  void signalKill();
  int wait();
  int exitStatus() const { return status_; }
  std::string errorOutput() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int status_ = 0;
  std::string stderrPath_;
};

// A folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A small file system of its own (a tmpfs of `bytes`), mounted on a new
// folder and removed at the end of the test. mounted() is false where this
// process may not mount; why() then says so.
class SmallDisk {
 public:
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return dir_.path(); }
  // Writes a file that takes every free byte left; returns its size.
  std::size_t fill();
  // Removes what fill() wrote.
  void free();
  // Makes the file system read-only; false where that is not allowed.
  bool remountReadOnly();

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// A PostgreSQL server of its own, in a temporary folder, on a free port.
// Started on first use, stopped at exit. Throws when it cannot start.
class Postgres {
 public:
  static Postgres& instance();
  // A new, empty database; returns its postgresql:// URL.
  std::string freshDatabase();
  int port() const { return port_; }
  void stop();

 private:
  Postgres();
  std::string bin_;
  std::string dir_;
  int port_ = 0;
  bool asRoot_ = false;
  int databases_ = 0;
  bool running_ = false;
};

// Forwards loopback connections to a port, and can cut them all and turn
// new ones away, as a database server that goes down does.
class TcpProxy {
 public:
  explicit TcpProxy(int targetPort);
  ~TcpProxy();
  int port() const { return port_; }
  // Closes every forwarded connection; new ones are accepted and closed at once.
  void cut();
  void restore();
  // Connections accepted while cut.
  int refused() const { return refused_; }

 private:
  void run();
  int target_;
  int port_ = 0;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // the read end of the stop pipe
  int stopFd_ = -1;
  std::atomic<bool> cut_{false};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

int freePort();
void sleepMs(int ms);

}  // namespace vm::scores::testing
