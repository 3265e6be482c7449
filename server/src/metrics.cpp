/*
 * Counts events in fixed arrays of atomics and writes them out as text on request. An event is
 * turned into an array index, from its route and status or from the first bucket bound it fits
 * under, and that slot goes up by one. Buckets are kept apart and added up only in render(). The
 * atomics are relaxed and read one after another, so figures in one report may be a few events
 * apart.
 */
#include "metrics.h"

#include <cstdio>

#include "protocol/ScoreProtocol.h"

namespace vm::scores {

namespace {

// In the order of Route, because render() uses the number of the route as index. A new route needs
// its name at the same place.
constexpr const char* kRouteNames[] = {"post", "page", "health", "metrics", "site", "other"};
// In the order of Refusal, for the same reason.
constexpr const char* kRefusalNames[] = {"rate", "per_address", "busy"};

// Gives the first bucket whose bound is not below the value, or N when it is above them all. Among
// the latency bounds 3 ms lands at index 4 (up to 5), exactly 0.25 at index 0, and 6000 at index
// 12, the extra slot.
template <std::size_t N>
std::size_t bucketOf(const std::array<double, N>& bounds, double value) {
  std::size_t i = 0;
  while (i < N && value > bounds[i]) ++i;
  return i;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The cumulative buckets, sum and count of one histogram.
template <std::size_t N, std::size_t M>
void histogram(std::string& out, const char* name, const std::array<double, N>& bounds,
               const std::array<std::atomic<std::uint64_t>, M>& counts, double sum) {
  // Each line includes the buckets before it: counts of 3, 2 and 1 are written as 3, 5 and 6. The
  // last sum serves as _count too, so the +Inf bucket and the count agree even while others are
  // counting. `counts` needs one slot more than `bounds`.
  std::uint64_t running = 0;
  for (std::size_t i = 0; i <= N; ++i) {
    running += counts[i].load(std::memory_order_relaxed);
    out += std::string(name) + "_bucket{le=\"" + (i < N ? number(bounds[i]) : "+Inf") + "\"} " +
           std::to_string(running) + "\n";
  }
  out += std::string(name) + "_sum " + number(sum) + "\n";
  out += std::string(name) + "_count " + std::to_string(running) + "\n";
}

}  // namespace

// The fixed paths are tried first, so a site cannot take them over. What is left, such as
// "/index.html", is kSite when a site is served and kOther if not.
Route routeOf(std::string_view path, bool site) {
  if (path == protocol::kPostPath) return Route::kPost;
  if (path.rfind(protocol::kPagePrefix, 0) == 0) return Route::kPage;
  if (path == "/health") return Route::kHealth;
  if (path == "/metrics") return Route::kMetrics;
  return site ? Route::kSite : Route::kOther;
}

void Metrics::request(Route route, int status) {
  // Without this check a status of 600 would be counted as status 100 of the next route, or past
  // the end of the array.
  if (status < 100 || status > 599) return;
  // One row of 500 per route: kPage (1) with status 404 is slot 1 * 500 + 304 = 804.
  requests_[static_cast<std::size_t>(route) * kStatuses + static_cast<std::size_t>(status - 100)].fetch_add(
      1, std::memory_order_relaxed);
}

// 3000 micros are 3 ms. A negative time goes into the first bucket and adds 0 to the sum, since
// the cast to unsigned would turn it into a huge number.
void Metrics::postLatency(std::int64_t micros) {
  latency_[bucketOf(kLatencyMs, static_cast<double>(micros) / 1000.0)].fetch_add(1, std::memory_order_relaxed);
  latencySumMicros_.fetch_add(static_cast<std::uint64_t>(micros < 0 ? 0 : micros), std::memory_order_relaxed);
}

void Metrics::batch(std::size_t posts) {
  // Five posts count in the bucket up to 8.
  batches_[bucketOf(kBatchSizes, static_cast<double>(posts))].fetch_add(1, std::memory_order_relaxed);
  batchPosts_.fetch_add(posts, std::memory_order_relaxed);
}

std::string Metrics::render() const {
  std::string out;
  out += "# HELP velmora_requests_total Requests answered, by route and status.\n";
  out += "# TYPE velmora_requests_total counter\n";
  for (std::size_t r = 0; r < kRoutes; ++r) {
    for (std::size_t s = 0; s < kStatuses; ++s) {
      std::uint64_t n = requests_[r * kStatuses + s].load(std::memory_order_relaxed);
      // There are 6 * 500 slots, so only those in use are written; a series appears with its first
      // request.
      if (n == 0) continue;
      out += std::string("velmora_requests_total{route=\"") + kRouteNames[r] + "\",status=\"" +
             std::to_string(s + 100) + "\"} " + std::to_string(n) + "\n";
    }
  }
  out += "# HELP velmora_post_duration_seconds Time from a post's first byte to its answer.\n";
  out += "# TYPE velmora_post_duration_seconds histogram\n";
  // Bounds are kept in milliseconds but reported in seconds, as the metric's name says: 250
  // becomes 0.25.
  std::array<double, kLatencyMs.size()> seconds{};
  for (std::size_t i = 0; i < kLatencyMs.size(); ++i) seconds[i] = kLatencyMs[i] / 1000.0;
  histogram(out, "velmora_post_duration_seconds", seconds, latency_,
            static_cast<double>(latencySumMicros_.load(std::memory_order_relaxed)) / 1e6);
  out += "# HELP velmora_batch_posts Posts per committed transaction.\n";
  out += "# TYPE velmora_batch_posts histogram\n";
  histogram(out, "velmora_batch_posts", kBatchSizes, batches_,
            static_cast<double>(batchPosts_.load(std::memory_order_relaxed)));
  // batch() adds one to exactly one bucket per commit, so their sum is the number of commits and
  // needs no counter of its own.
  std::uint64_t commits = 0;
  for (const auto& b : batches_) commits += b.load(std::memory_order_relaxed);
  out += "# HELP velmora_commits_total Transactions of posts committed.\n";
  out += "# TYPE velmora_commits_total counter\n";
  out += "velmora_commits_total " + std::to_string(commits) + "\n";
  out += "# HELP velmora_storage_errors_total Failed transactions, checks and reconnects.\n";
  out += "# TYPE velmora_storage_errors_total counter\n";
  out += "velmora_storage_errors_total " + std::to_string(storageErrors_.load(std::memory_order_relaxed)) + "\n";
  out += "# HELP velmora_open_connections Client connections open now.\n";
  out += "# TYPE velmora_open_connections gauge\n";
  out += "velmora_open_connections " + std::to_string(connections_.load(std::memory_order_relaxed)) + "\n";
  out += "# HELP velmora_refusals_total Requests and connections turned away, by cause.\n";
  out += "# TYPE velmora_refusals_total counter\n";
  // Unlike the requests, these are written at zero too.
  for (std::size_t i = 0; i < refusals_.size(); ++i) {
    out += std::string("velmora_refusals_total{cause=\"") + kRefusalNames[i] + "\"} " +
           std::to_string(refusals_[i].load(std::memory_order_relaxed)) + "\n";
  }
  return out;
}

}  // namespace vm::scores
