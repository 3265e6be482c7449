#include "writer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <unordered_set>

namespace velmora::scores {

namespace {
constexpr std::size_t kMaxBatch = 256;
}

Writer::Writer(std::unique_ptr<Storage> storage, Board& board, std::vector<int> wakeFds, int pollMs)
    : storage_(std::move(storage)), board_(board), wakeFds_(std::move(wakeFds)), pollMs_(pollMs) {
  outcomes_.resize(wakeFds_.size());
}

Writer::~Writer() { stop(); }

void Writer::start() {
  publisher_ = std::thread([this] { publish(); });
  thread_ = std::thread([this] { run(); });
}

void Writer::submit(ScorePost post, std::uint64_t ticket, std::size_t loop) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Queued{std::move(post), ticket, loop});
  }
  cv_.notify_one();
}

std::vector<PostOutcome> Writer::takeOutcomes(std::size_t loop) {
  std::lock_guard lock(mutex_);
  std::vector<PostOutcome> out;
  out.swap(outcomes_[loop]);
  return out;
}

void Writer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_one();
  if (thread_.joinable()) thread_.join();
  // The database thread has handed over its last batch; the publisher
  // answers it and ends.
  {
    std::lock_guard lock(publishMutex_);
    writerDone_ = true;
  }
  publishCv_.notify_one();
  if (publisher_.joinable()) publisher_.join();
}

void Writer::wake(std::size_t loop) {
  std::uint64_t one = 1;
  ssize_t n = ::write(wakeFds_[loop], &one, sizeof one);
  (void)n;  // a full counter still wakes the loop
}

void Writer::run() {
  using Clock = std::chrono::steady_clock;
  auto nextPoll = Clock::now() + std::chrono::milliseconds(pollMs_);
  std::vector<Queued> batch;
  batch.reserve(kMaxBatch);
  for (;;) {
    batch.clear();
    {
      std::unique_lock lock(mutex_);
      if (queue_.empty() && !stopping_) {
        if (storage_->shared()) {
          cv_.wait_until(lock, nextPoll, [&] { return !queue_.empty() || stopping_; });
        } else {
          cv_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        }
      }
      if (queue_.empty() && stopping_) break;
      // One transaction may hold each device once; a second post of the same
      // device waits for the next batch, so posts of a device keep their order.
      std::unordered_set<std::string_view> devices;
      for (auto it = queue_.begin(); it != queue_.end() && batch.size() < kMaxBatch;) {
        if (devices.count(it->post.deviceId) == 0) {
          batch.push_back(std::move(*it));
          devices.insert(batch.back().post.deviceId);  // batch never reallocates: reserved below
          it = queue_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (!batch.empty()) writeBatch(batch);
    if (storage_->shared() && Clock::now() >= nextPoll) {
      pollShared();
      nextPoll = Clock::now() + std::chrono::milliseconds(pollMs_);
    }
  }
}

void Writer::writeBatch(std::vector<Queued>& batch) {
  std::vector<ScorePost> posts;
  posts.reserve(batch.size());
  for (Queued& q : batch) posts.push_back(std::move(q.post));
  Committed done;
  try {
    done.rows = storage_->applyBatch(posts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-scores: %s\n", e.what());
    done.rows.clear();
    try {
      storage_->reconnect();
    } catch (const std::exception& again) {
      std::fprintf(stderr, "velmora-scores: %s\n", again.what());
    }
  }
  done.batch = std::move(batch);
  batch = {};
  batch.reserve(kMaxBatch);
  {
    std::lock_guard lock(publishMutex_);
    committed_.push_back(std::move(done));
  }
  publishCv_.notify_one();
}

void Writer::publish() {
  std::unique_lock lock(publishMutex_);
  for (;;) {
    publishCv_.wait(lock, [&] { return !committed_.empty() || writerDone_; });
    if (committed_.empty()) return;  // the writer is done and everything is answered
    Committed done = std::move(committed_.front());
    committed_.pop_front();
    lock.unlock();
    announce(done);
    lock.lock();
  }
}

void Writer::announce(Committed& done) {
  std::vector<Queued>& batch = done.batch;
  std::vector<PostOutcome> outcomes;  // in batch order
  outcomes.reserve(batch.size());
  if (done.rows.size() != batch.size()) {
    for (Queued& q : batch) outcomes.push_back(PostOutcome{q.ticket, 503, "storage unavailable, try again"});
  } else {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (done.rows[i]) {
        board_.apply(std::move(*done.rows[i]));
        outcomes.push_back(PostOutcome{batch[i].ticket, 200, "ok"});
      } else {
        outcomes.push_back(PostOutcome{batch[i].ticket, 403, "deviceID is bound to another deviceKey"});
      }
    }
  }
  std::vector<bool> woken(wakeFds_.size(), false);
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      outcomes_[batch[i].loop].push_back(std::move(outcomes[i]));
      woken[batch[i].loop] = true;
    }
  }
  for (std::size_t loop = 0; loop < woken.size(); ++loop) {
    if (woken[loop]) wake(loop);
  }
}

void Writer::pollShared() {
  try {
    storage_->forEachChange([&](PlayerRow&& row) { board_.apply(std::move(row)); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-scores: %s\n", e.what());
    try {
      storage_->reconnect();
    } catch (const std::exception& again) {
      std::fprintf(stderr, "velmora-scores: %s\n", again.what());
    }
  }
}

}  // namespace velmora::scores
