#pragma once
// The engine's random numbers: one seedable generator per engine (seed 12345 at its start).
#include <cstdint>

namespace zem::Random {
void Seed(std::uint32_t seed);
// Whole number uniformly from min up to and excluding max (min when max <= min).
int Range(int min, int max);
// Float uniformly from min to max inclusive.
float Range(float min, float max);
float Value();  // 0..1
}  // namespace zem::Random
