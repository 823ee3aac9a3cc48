#include "engine/core/random.hpp"

#include <random>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"

namespace zem::Random {
namespace {
// The generator of one engine: every engine starts from the same seed.
struct RandomGenerator {
  static constexpr int kStateRank = kStateRankDevice;
  std::mt19937 gen{12345u};
};

std::mt19937& Gen() {
  if (Engine* e = StaticEngine()) return e->State<RandomGenerator>().gen;
  thread_local std::mt19937 loose{12345u};  // tools that draw outside any engine
  return loose;
}
}  // namespace

void Seed(std::uint32_t seed) { Gen().seed(seed); }

int Range(int min, int max) {
  if (max <= min) return min;
  return std::uniform_int_distribution<int>(min, max - 1)(Gen());
}

float Range(float min, float max) {
  if (max <= min) return min;
  return std::uniform_real_distribution<float>(min, max)(Gen());
}

float Value() { return Range(0.0f, 1.0f); }
}  // namespace zem::Random
