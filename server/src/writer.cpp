#include "writer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>

#include "log.h"

namespace vm::scores {

// [SECTIONS]
//   Clock and log
//   Queueing posts and probes
//   The lanes: batches and commits
//   Storage state and what is announced

// ---- Clock and log ------------------------------------------------------------------------------

namespace {
constexpr std::size_t kMaxBatch = 256;
// A health check without a post to ride on writes to the database unless a
// write reached it this recently.
constexpr std::int64_t kFreshMs = 1000;
// How often a lane wakes without work, to say how many failures it counted.
constexpr std::int64_t kTickMs = 1000;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// FailureLog's text may hold two lines (a count, then the end of the spell).
void logLine(log::Level level, const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) log::say(level, std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
}
}  // namespace

Writer::Writer(std::unique_ptr<Storage> storage, Board& board, std::vector<int> wakeFds, int pollMs, Metrics* metrics)
    : board_(board), wakeFds_(std::move(wakeFds)), pollMs_(pollMs), metrics_(metrics) {
  outcomes_.resize(wakeFds_.size());
  auto first = std::make_unique<Lane>();
  first->storage = std::move(storage);
  first->polls = first->storage->shared();
  std::unique_ptr<Storage> second = first->storage->another();
  lanes_.push_back(std::move(first));
  if (second) {
    lanes_.push_back(std::make_unique<Lane>());
    lanes_.back()->storage = std::move(second);
  }
}

Writer::~Writer() { stop(); }

// ---- Queueing posts and probes ------------------------------------------------------------------

void Writer::start() {
  publisher_ = std::thread([this] { publish(); });
  for (auto& lane : lanes_) lane->thread = std::thread([this, l = lane.get()] { run(*l); });
}

void Writer::submit(ScorePost post, std::uint64_t ticket, std::size_t loop) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Queued{std::move(post), ticket, loop});
  }
  cv_.notify_one();
}

void Writer::probe(std::uint64_t ticket, std::size_t loop) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Queued{ScorePost{}, ticket, loop, true});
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
  cv_.notify_all();
  for (auto& lane : lanes_) {
    if (lane->thread.joinable()) lane->thread.join();
  }
  // The database threads have handed over their last batches; the publisher
  // answers them and ends.
  {
    std::lock_guard lock(publishMutex_);
    writersDone_ = true;
  }
  publishCv_.notify_one();
  if (publisher_.joinable()) publisher_.join();
}

void Writer::wake(std::size_t loop) {
  std::uint64_t one = 1;
  ssize_t n = ::write(wakeFds_[loop], &one, sizeof one);
  (void)n;  // a full counter still wakes the loop
}

// Under mutex_.
bool Writer::takeable(const Queued& q) const { return q.probe || inFlight_.count(q.post.deviceId) == 0; }

// Under mutex_. One transaction may hold each device once, and a device in
// another lane's transaction waits for it; a later post of a device that has
// to wait stays behind it, so posts of a device keep their order.
void Writer::gather(std::vector<Queued>& batch, std::vector<Queued>& probes) {
  std::unordered_set<std::string_view> devices;
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->probe) {
      probes.push_back(std::move(*it));
      it = queue_.erase(it);
    } else if (batch.size() < kMaxBatch && devices.count(it->post.deviceId) == 0 &&
               inFlight_.count(it->post.deviceId) == 0) {
      batch.push_back(std::move(*it));
      devices.insert(batch.back().post.deviceId);  // batch never reallocates: reserved by run()
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Queued& q : batch) inFlight_.insert(q.post.deviceId);
}

// ---- The lanes: batches and commits -------------------------------------------------------------

void Writer::run(Lane& lane) {
  using Clock = std::chrono::steady_clock;
  auto nextPoll = Clock::now() + std::chrono::milliseconds(pollMs_);
  std::vector<Queued> batch;
  std::vector<Queued> probes;
  for (;;) {
    batch.clear();
    batch.reserve(kMaxBatch);
    probes.clear();
    {
      std::unique_lock lock(mutex_);
      auto ready = [&] {
        if (stopping_ && queue_.empty()) return true;
        for (const Queued& q : queue_) {
          if (takeable(q)) return true;
        }
        return false;
      };
      auto until = Clock::now() + std::chrono::milliseconds(kTickMs);
      if (lane.polls) until = std::min(until, nextPoll);
      cv_.wait_until(lock, until, ready);
      if (stopping_ && queue_.empty()) break;
      gather(batch, probes);
    }
    if (!batch.empty() || !probes.empty()) {
      Committed done;
      if (!batch.empty()) {
        done = writeBatch(lane, batch);
        {
          std::lock_guard lock(mutex_);
          for (const Queued& q : done.batch) inFlight_.erase(q.post.deviceId);
        }
        cv_.notify_all();  // the other lane may take these devices' next posts
      } else {
        done.failure = check(lane);
      }
      done.lane = &lane;
      done.probes = std::move(probes);
      probes = {};
      {
        std::lock_guard lock(publishMutex_);
        committed_.push_back(std::move(done));
      }
      publishCv_.notify_one();
    }
    if (lane.polls && Clock::now() >= nextPoll) {
      pollShared(lane);
      nextPoll = Clock::now() + std::chrono::milliseconds(pollMs_);
    }
    tickLog();
  }
}

// A broken connection is made again, but not more often than the back-off
// allows: while it waits, batches fail at once instead of each trying.
void Writer::ensureConnected(Lane& lane, std::int64_t now) {
  if (lane.storage->connected()) return;
  if (!lane.backoff.ready(now)) {
    throw StorageError(
        "no connection to the database (next attempt within " + std::to_string(lane.backoff.delayMs()) + " ms)",
        "PostgreSQL unreachable");
  }
  try {
    lane.storage->reconnect();
    lane.backoff.succeeded();
  } catch (const StorageError&) {
    lane.backoff.failed(now);
    throw;
  }
}

Writer::Committed Writer::writeBatch(Lane& lane, std::vector<Queued>& batch) {
  std::vector<ScorePost> posts;
  posts.reserve(batch.size());
  for (Queued& q : batch) posts.push_back(std::move(q.post));
  Committed done;
  try {
    ensureConnected(lane, nowMs());
    done.rows = lane.storage->applyBatch(posts);
    if (metrics_) metrics_->batch(posts.size());
  } catch (const StorageError& e) {
    done.rows.clear();
    done.failure = e.brief();
    noteFailure(e.what());
  } catch (const std::exception& e) {
    done.rows.clear();
    done.failure = "database error";
    noteFailure(e.what());
  }
  // The device identifiers go back for inFlight_ and the board.
  for (std::size_t i = 0; i < batch.size(); ++i) batch[i].post.deviceId = std::move(posts[i].deviceId);
  done.batch = std::move(batch);
  batch = {};
  return done;
}

std::optional<std::string> Writer::check(Lane& lane) {
  std::int64_t now = nowMs();
  try {
    ensureConnected(lane, now);
  } catch (const StorageError& e) {
    noteFailure(e.what());
    return e.brief();
  }
  bool fresh;
  {
    std::lock_guard lock(healthMutex_);
    fresh = healthy_ && lastStoredMs_ != 0 && now - lastStoredMs_ < kFreshMs;
  }
  std::optional<std::string> why = lane.storage->check(!fresh);
  if (why) {
    noteFailure("health check: " + *why);
  } else if (!fresh) {
    noteSuccess();
  }
  return why;
}

// ---- Storage state and what is announced --------------------------------------------------------

void Writer::noteFailure(const std::string& what) {
  std::lock_guard lock(healthMutex_);
  healthy_ = false;
  if (metrics_) metrics_->storageError();
  logLine(log::Level::kError, log_.failed(what, nowMs()));
}

void Writer::noteSuccess() {
  std::lock_guard lock(healthMutex_);
  healthy_ = true;
  lastStoredMs_ = nowMs();
  logLine(log::Level::kInfo, log_.succeeded(lastStoredMs_));
}

void Writer::tickLog() {
  std::lock_guard lock(healthMutex_);
  logLine(log::Level::kError, log_.tick(nowMs()));
}

void Writer::publish() {
  std::unique_lock lock(publishMutex_);
  for (;;) {
    publishCv_.wait(lock, [&] { return !committed_.empty() || writersDone_; });
    if (committed_.empty()) return;  // the writers are done and everything is answered
    std::deque<Committed> group;
    group.swap(committed_);
    lock.unlock();
    bool stored = false;
    for (Committed& done : group) stored = stored || (!done.failure && !done.batch.empty());
    if (stored) noteSuccess();
    for (Committed& done : group) announce(done);
    lock.lock();
  }
}

void Writer::announce(Committed& done) {
  std::vector<Queued>& batch = done.batch;
  std::vector<std::pair<std::size_t, PostOutcome>> outcomes;  // loop, outcome
  outcomes.reserve(batch.size() + done.probes.size());
  if (done.failure) {
    for (Queued& q : batch) outcomes.push_back({q.loop, PostOutcome{q.ticket, 503, "storage unavailable, try again"}});
  } else {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (done.rows[i]) {
        board_.apply(std::move(*done.rows[i]));
        outcomes.push_back({batch[i].loop, PostOutcome{batch[i].ticket, 200, "ok"}});
      } else {
        outcomes.push_back(
            {batch[i].loop, PostOutcome{batch[i].ticket, 403, "deviceID is bound to another deviceKey"}});
      }
    }
  }
  for (Queued& q : done.probes) {
    if (done.failure) {
      outcomes.push_back({q.loop, PostOutcome{q.ticket, 503, "unhealthy: " + *done.failure}});
    } else {
      outcomes.push_back({q.loop, PostOutcome{q.ticket, 200, "ok"}});
    }
  }
  std::vector<bool> woken(wakeFds_.size(), false);
  {
    std::lock_guard lock(mutex_);
    for (auto& [loop, outcome] : outcomes) {
      outcomes_[loop].push_back(std::move(outcome));
      woken[loop] = true;
    }
  }
  for (std::size_t loop = 0; loop < woken.size(); ++loop) {
    if (woken[loop]) wake(loop);
  }
}

void Writer::pollShared(Lane& lane) {
  try {
    ensureConnected(lane, nowMs());
    lane.storage->forEachChange([&](PlayerRow&& row) { board_.apply(std::move(row)); });
  } catch (const std::exception& e) {
    noteFailure(e.what());
  }
}

}  // namespace vm::scores
