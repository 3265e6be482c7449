// What /metrics reports, in Prometheus' text format. Counters are atomics
// that the event loops and the writer bump as things happen; render() reads
// them as they are at that moment.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vm::scores {

enum class Route : std::size_t { kPost, kPage, kHealth, kMetrics, kSite, kOther, kCount };
enum class Refusal : std::size_t { kRate, kPerAddress, kBusy, kCount };

// The route a path belongs to.
Route routeOf(std::string_view path, bool site);

class Metrics {
 public:
  void request(Route route, int status);
  void postLatency(std::int64_t micros);
  void batch(std::size_t posts);  // a commit of `posts` posts
  void storageError() { storageErrors_.fetch_add(1, std::memory_order_relaxed); }
  void refused(Refusal why) { refusals_[static_cast<std::size_t>(why)].fetch_add(1, std::memory_order_relaxed); }
  void opened() { connections_.fetch_add(1, std::memory_order_relaxed); }
  void closed() { connections_.fetch_sub(1, std::memory_order_relaxed); }

  std::string render() const;

 private:
  static constexpr std::size_t kRoutes = static_cast<std::size_t>(Route::kCount);
  static constexpr std::size_t kStatuses = 500;  // 100 to 599
  static constexpr std::array<double, 12> kLatencyMs = {0.25, 0.5, 1, 2, 5, 10, 20, 50, 100, 250, 1000, 5000};
  static constexpr std::array<double, 9> kBatchSizes = {1, 2, 4, 8, 16, 32, 64, 128, 256};

  std::array<std::atomic<std::uint64_t>, kRoutes * kStatuses> requests_{};
  std::array<std::atomic<std::uint64_t>, kLatencyMs.size() + 1> latency_{};
  std::atomic<std::uint64_t> latencySumMicros_{0};
  std::array<std::atomic<std::uint64_t>, kBatchSizes.size() + 1> batches_{};
  std::atomic<std::uint64_t> batchPosts_{0};
  std::atomic<std::uint64_t> storageErrors_{0};
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Refusal::kCount)> refusals_{};
  std::atomic<std::int64_t> connections_{0};
};

}  // namespace vm::scores
