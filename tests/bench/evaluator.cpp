// Evaluations per second of the payout evaluator alone, on one core, over random stops of all
// nine machines. The stops are drawn before the clock starts, so only the evaluation is timed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "machine/Evaluator.h"

namespace {

struct Spin {
  int machine;
  double stops[3];
};

std::vector<Spin> drawSpins(std::size_t count) {
  std::mt19937_64 random(20240601);
  std::vector<Spin> spins(count);
  for (std::size_t i = 0; i < count; ++i) {
    Spin& s = spins[i];
    s.machine = static_cast<int>(i % 9) + 1;
    for (int r = 0; r < 3; ++r) {
      const int halfSteps = static_cast<int>(vm::topStop(s.machine, r + 1) * 2) + 1;
      s.stops[r] = static_cast<double>(std::uniform_int_distribution<int>(0, halfSteps - 1)(random)) * 0.5;
    }
  }
  return spins;
}

}  // namespace

int main() {
  const std::vector<Spin> spins = drawSpins(1 << 20);
  std::int64_t sink = 0;
  for (const Spin& s : spins) sink += vm::evaluate(s.machine, s.stops[0], s.stops[1], s.stops[2]).multiple;  // warm-up

  const int rounds = 20;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round)
    for (const Spin& s : spins) {
      const vm::Evaluation e = vm::evaluate(s.machine, s.stops[0], s.stops[1], s.stops[2]);
      sink += e.multiple + e.animate[0];
    }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double evaluations = static_cast<double>(spins.size()) * rounds;

  std::printf("evaluator: %.0f evaluations in %.3f s = %.1f million per second (one core; goal 20)\n", evaluations,
              seconds, evaluations / seconds / 1e6);
  std::printf("checksum %lld\n", static_cast<long long>(sink));
  return 0;
}
