// Generated dirt: value noise of a few octaves from an integer hash, so a seed gives the same
// texels on every platform (no standard distributions, whose output is left to the library).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/paint/paint.hpp"

namespace zem {

namespace {

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

float Lattice(int x, int y, std::uint32_t seed) {
  return float(Hash(std::uint32_t(x), std::uint32_t(y), seed) >> 8) * (1.0f / 16777216.0f);
}

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise in 0..1 at a point given in lattice cells.
float ValueNoise(float x, float y, std::uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  int ix = int(fx), iy = int(fy);
  float tx = Smooth(x - fx), ty = Smooth(y - fy);
  float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
  float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
  float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

std::uint8_t ToByte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

Texture GenerateDirtTexture(int width, int height, std::uint32_t seed, Color color, float coverage) {
  if (width < 1 || height < 1) return Texture();
  if (!(coverage >= 0.0f)) coverage = 0.0f;  // NaN too
  coverage = std::min(coverage, 1.0f);
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(color[i])) color[i] = 0.0f;

  const std::size_t n = std::size_t(width) * std::size_t(height);
  // Octave cells relative to the texture's size, so the pattern looks alike at any resolution.
  const float cells = 6.0f / float(std::max(width, height));
  std::vector<float> shape(n), grain(n);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float px = float(x) * cells, py = float(y) * cells;
      float v = 0.55f * ValueNoise(px, py, seed) + 0.3f * ValueNoise(px * 2.3f, py * 2.3f, seed + 1) +
                0.15f * ValueNoise(px * 5.1f, py * 5.1f, seed + 2);
      std::size_t i = std::size_t(y) * width + x;
      shape[i] = v;
      grain[i] = ValueNoise(px * 24.0f, py * 24.0f, seed + 3);
    }

  // The dirty share is exact: the texels with the lowest shape values, ties broken by index.
  const std::size_t dirty = std::size_t(std::llround(double(coverage) * double(n)));
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  if (dirty > 0 && dirty < n)
    std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(dirty), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return shape[a] < shape[b] || (shape[a] == shape[b] && a < b); });

  Texture tex(width, height, 0);
  const std::uint8_t r = ToByte(color.x), g = ToByte(color.y), b = ToByte(color.z);
  std::vector<std::uint8_t>& px = tex.pixels();
  for (std::size_t i = 0; i < n; ++i) {
    px[i * 4 + 0] = r;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = b;
    px[i * 4 + 3] = 0;
  }
  for (std::size_t k = 0; k < dirty; ++k) {
    std::size_t i = order[k];
    float shade = 0.8f + 0.2f * grain[i];
    px[i * 4 + 0] = ToByte(color.x * shade);
    px[i * 4 + 1] = ToByte(color.y * shade);
    px[i * 4 + 2] = ToByte(color.z * shade);
    px[i * 4 + 3] = ToByte(color.w * (0.7f + 0.3f * grain[i]));
  }
  return tex;
}

}  // namespace zem
