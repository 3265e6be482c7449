// The one thread that writes to the database. Posts queue up while a commit
// is under way and then go together in the next transaction, so one disk
// sync (or one PostgreSQL round trip) serves many posts. A post is answered
// only after its transaction committed and the board took the new row.
// Putting committed rows on the board and waking the event loops is the job
// of a second thread, so the database thread is already on the next
// transaction meanwhile: the commit is the part that limits the post rate.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board.h"
#include "storage.h"

namespace velmora::scores {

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
  Writer(std::unique_ptr<Storage> storage, Board& board, std::vector<int> wakeFds, int pollMs);
  ~Writer();

  void start();
  void submit(ScorePost post, std::uint64_t ticket, std::size_t loop);
  std::vector<PostOutcome> takeOutcomes(std::size_t loop);
  // Stores everything still queued, then ends the thread.
  void stop();

 private:
  struct Queued {
    ScorePost post;
    std::uint64_t ticket;
    std::size_t loop;
  };
  // A committed batch on its way to the board and the loops. `rows` is empty
  // when the batch failed and every post gets `failure`.
  struct Committed {
    std::vector<Queued> batch;
    std::vector<std::optional<PlayerRow>> rows;
  };
  void run();
  void writeBatch(std::vector<Queued>& batch);
  void publish();
  void announce(Committed& done);
  void pollShared();
  void wake(std::size_t loop);

  std::unique_ptr<Storage> storage_;
  Board& board_;
  std::vector<int> wakeFds_;
  int pollMs_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Queued> queue_;
  std::vector<std::vector<PostOutcome>> outcomes_;  // per loop
  bool stopping_ = false;
  std::thread thread_;

  std::mutex publishMutex_;
  std::condition_variable publishCv_;
  std::deque<Committed> committed_;
  bool writerDone_ = false;
  std::thread publisher_;
};

}  // namespace velmora::scores
