#include "engine/core/random.hpp"

#include <random>

namespace zem::Random {
namespace {
std::mt19937& Gen() {
  static std::mt19937 gen{12345u};
  return gen;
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
