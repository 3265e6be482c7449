#include "server.h"

#include <signal.h>
#include <sys/resource.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board.h"
#include "event_loop.h"
#include "log.h"
#include "writer.h"

namespace vm::scores {

namespace {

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
  std::size_t perLoop = limit > used + loops ? (limit - used) / loops : 1;
  return perLoop > EventLoop::kHealthSlots + 1 ? perLoop - EventLoop::kHealthSlots : 1;
}

}  // namespace

int runServer(const ServerOptions& given, std::unique_ptr<Storage> storage) {
  ServerOptions options = given;
  // Blocked before any thread starts, so that only loop 0's signalfd sees them.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  LoopShared shared(options);
  storage->forEachPlayer([&](PlayerRow&& row) { shared.board.apply(std::move(row)); });
  {
    std::shared_lock lock(shared.board.mutex());
    log::info(std::to_string(shared.board.size()) + " players on the board");
  }

  std::string bound;
  shared.listenFds = openListeners(options, bound);
  if (shared.listenFds.empty()) return 2;

  std::vector<std::unique_ptr<EventLoop>> loops;
  std::vector<EventLoop*> all;
  std::vector<int> wakeFds;
  for (std::size_t i = 0; i < options.threads; ++i) {
    loops.push_back(std::make_unique<EventLoop>(shared, i));
    if (!loops.back()->setUp()) {
      log::error(std::string("cannot set up the event loop: ") + std::strerror(errno));
      return 2;
    }
    all.push_back(loops.back().get());
    wakeFds.push_back(loops.back()->wakeFd());
  }
  for (auto& loop : loops) loop->setPeers(all);

  Writer writer(std::move(storage), shared.board, wakeFds, options.pollMs, &shared.metrics);
  shared.writer = &writer;

  // Counted once everything else is open. The loops read the limit from
  // `options`, which they only start reading below.
  std::size_t fit = connectionsThatFit(options.threads);
  if (options.maxConnections > fit) {
    log::warn("--max-connections lowered to " + std::to_string(fit) + " per loop to fit the open-file limit");
    options.maxConnections = fit;
  }
  writer.start();

  std::printf("listening on %s\n", bound.c_str());
  std::fflush(stdout);
  log::info("listening on " + bound);
  // Under systemd (Type=notify) the service counts as started from here;
  // without it, this does nothing.
  sd_notify(0, "READY=1");

  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < loops.size(); ++i) threads.emplace_back([&, i] { loops[i]->run(); });
  loops[0]->run();
  for (std::thread& t : threads) t.join();

  // Every post a loop handed over is stored before the process ends, even
  // when its client has given up waiting.
  writer.stop();
  for (auto& loop : loops) loop->takeOutcomes();
  log::info("stopped: every post received is stored");
  return 0;
}

}  // namespace vm::scores
