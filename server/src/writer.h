// The threads that write to the database. Posts queue up while a commit is
// under way and then go together in the next transaction (group commit), so
// one disk sync (or one PostgreSQL round trip) serves many posts. A post is
// answered 200 only after its transaction committed and the board took the
// new row; a batch whose commit failed is answered 503 whole.
//
// An engine that takes concurrent transactions (PostgreSQL) gets two
// database threads with a connection each, writing disjoint batches at once:
// a device whose post is in one thread's transaction waits for it before the
// other takes its next post, so posts of a device keep their order. Putting
// committed rows on the board and waking the event loops is the job of one
// more thread, so the database threads are already on the next transaction
// meanwhile.
//
// A health check goes through the same queue: it shares the outcome of the
// transaction it is queued with, or, when no post waits, asks the engine
// (with a small write when nothing was stored in the last second).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "board.h"
#include "failures.h"
#include "metrics.h"
#include "storage.h"

namespace vm::scores {

struct PostOutcome {
  std::uint64_t ticket = 0;
  int status = 200;
  std::string reason;
};

class Writer {
 public:
  // `wakeFds` has one eventfd per event loop, signalled when outcomes for
  // that loop are ready. `pollMs` is how often a shared engine is asked for
  // other processes' rows.
  // `metrics`, when given, counts commits, batch sizes and failures.
  Writer(std::unique_ptr<Storage> storage, Board& board, std::vector<int> wakeFds, int pollMs,
         Metrics* metrics = nullptr);
  ~Writer();

  void start();
  void submit(ScorePost post, std::uint64_t ticket, std::size_t loop);
  // A health check: answered 200 "ok" when posts can be stored now, else 503
  // with the reason.
  void probe(std::uint64_t ticket, std::size_t loop);
  std::vector<PostOutcome> takeOutcomes(std::size_t loop);
  // Stores everything still queued, then ends the threads.
  void stop();

 private:
  struct Queued {
    ScorePost post;
    std::uint64_t ticket;
    std::size_t loop;
    bool probe = false;
  };
  struct Lane {
    std::unique_ptr<Storage> storage;
    Backoff backoff;
    bool polls = false;  // reads other processes' rows
    std::thread thread;
  };
  // A written batch on its way to the board and the loops. `failure` is set
  // when the batch (or the check, for probes alone) failed; `rows` then is
  // empty and every post and probe gets a 503.
  struct Committed {
    Lane* lane = nullptr;
    std::vector<Queued> batch;
    std::vector<Queued> probes;
    std::vector<std::optional<PlayerRow>> rows;
    std::optional<std::string> failure;
  };
  void run(Lane& lane);
  bool takeable(const Queued& q) const;
  void gather(std::vector<Queued>& batch, std::vector<Queued>& probes);
  Committed writeBatch(Lane& lane, std::vector<Queued>& batch);
  std::optional<std::string> check(Lane& lane);
  void ensureConnected(Lane& lane, std::int64_t now);
  void pollShared(Lane& lane);
  void publish();
  void announce(Committed& done);
  void wake(std::size_t loop);
  void noteFailure(const std::string& what);
  void noteSuccess();
  void tickLog();

  Board& board_;
  std::vector<int> wakeFds_;
  int pollMs_;
  Metrics* metrics_;
  std::vector<std::unique_ptr<Lane>> lanes_;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Queued> queue_;
  std::unordered_set<std::string> inFlight_;        // devices in a transaction under way
  std::vector<std::vector<PostOutcome>> outcomes_;  // per loop
  bool stopping_ = false;

  std::mutex publishMutex_;
  std::condition_variable publishCv_;
  std::deque<Committed> committed_;
  bool writersDone_ = false;
  std::thread publisher_;

  std::mutex healthMutex_;
  bool healthy_ = true;
  std::int64_t lastStoredMs_ = 0;  // when a write last reached the database
  FailureLog log_;
};

}  // namespace vm::scores
