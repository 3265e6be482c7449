// Fills a scores database with generated players for the benchmark:
// device "bench-N" posts with key benchKey(N) a balance spread over a
// wide range, so that the board has a long tail like a real one.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "storage.h"

namespace {

std::string benchKey(int n) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "benchkey%024d", n);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vm::scores;
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora-scores-seed DB-URL PLAYERS\n");
    return 2;
  }
  int players = std::atoi(argv[2]);
  try {
    StorageOptions options;
    options.createSqliteFile = true;
    options.sqliteFullSync = false;
    auto storage = openStorage(argv[1], options);
    std::mt19937_64 random(20261101);
    std::vector<ScorePost> batch;
    for (int n = 0; n < players; ++n) {
      ScorePost post;
      post.deviceId = "bench-" + std::to_string(n);
      post.keyHash = hashDeviceKey(benchKey(n));
      // Balances from a few thousand to billions, most of them small.
      double scale = std::uniform_real_distribution<double>(3.0, 10.0)(random);
      post.score = static_cast<std::int64_t>(std::pow(10.0, scale));
      post.level = static_cast<std::int32_t>(1 + random() % 60);
      post.atMicros = 1700000000000000 + n;
      batch.push_back(std::move(post));
      if (batch.size() == 1000 || n + 1 == players) {
        storage->applyBatch(batch);
        batch.clear();
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-scores-seed: %s\n", e.what());
    return 1;
  }
  return 0;
}
