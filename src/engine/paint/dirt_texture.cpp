// Generated dirt: value noise of a few octaves from an integer hash, so a seed gives the same
// texels on every platform (no standard distributions, whose output is left to the library).
#include <algorithm>
#include <cmath>
#include <cstddef>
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

// Adds weight × value noise (0..1) of row y to out, at `scale` lattice cells per texel.
// Coordinates are never negative, so truncation is the floor; the corner values are looked
// up again only when the row crosses into the next cell.
void AddNoiseRow(float* out, int width, int y, float scale, float weight, std::uint32_t seed) {
  const float py = float(y) * scale;
  const int iy = int(py);
  const float ty = Smooth(py - float(iy));
  int cell = -1;
  float left = 0, right = 0;
  for (int x = 0; x < width; ++x) {
    const float px = float(x) * scale;
    const int ix = int(px);
    if (ix != cell) {
      cell = ix;
      const float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
      const float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
      left = a + (c - a) * ty;
      right = b + (d - b) * ty;
    }
    out[x] += weight * (left + (right - left) * Smooth(px - float(ix)));
  }
}

std::uint8_t ToByte(float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

Texture GenerateDirtTexture(int width, int height, std::uint32_t seed, Color color, float coverage) {
  return GenerateDirtTexture(width, height, seed, color, coverage, DirtEdges{});
}

Texture GenerateDirtTexture(int width, int height, std::uint32_t seed, Color color, float coverage,
                            const DirtEdges& edges) {
  if (width < 1 || height < 1) return Texture();
  if (!(coverage >= 0.0f)) coverage = 0.0f;  // NaN too
  coverage = std::min(coverage, 1.0f);
  const float softness = std::isfinite(edges.softness) ? std::clamp(edges.softness, 0.0f, 1.0f) : 0.0f;
  const float border = std::isfinite(edges.border) ? std::clamp(edges.border, 0.0f, 1.0f) : 0.0f;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(color[i])) color[i] = 0.0f;

  const std::size_t n = std::size_t(width) * std::size_t(height);
  // Octave cells relative to the texture's size, so the pattern looks alike at any resolution.
  const float cells = 6.0f / float(std::max(width, height));
  std::vector<float> shape(n, 0.0f), grain(n, 0.0f);
  for (int y = 0; y < height; ++y) {
    float* shapeRow = &shape[std::size_t(y) * width];
    AddNoiseRow(shapeRow, width, y, cells, 0.55f, seed);
    AddNoiseRow(shapeRow, width, y, cells * 2.3f, 0.3f, seed + 1);
    AddNoiseRow(shapeRow, width, y, cells * 5.1f, 0.15f, seed + 2);
    // Grain no finer than about three texels, so large textures get mottling, not speckle.
    AddNoiseRow(&grain[std::size_t(y) * width], width, y, std::min(cells * 24.0f, 0.35f), 1.0f, seed + 3);
  }
  // Towards the texture's border the dirt thins out: the shape is raised over the outer
  // `border` share of a rounded rectangle (a superellipse), so the cut below follows the noise
  // there and the patch ends in an irregular outline rather than the texture's straight edge.
  if (border > 0) {
    for (int y = 0; y < height; ++y) {
      const float v = std::fabs(2.0f * (float(y) + 0.5f) / float(height) - 1.0f);
      const float v4 = v * v * v * v;
      for (int x = 0; x < width; ++x) {
        const float u = std::fabs(2.0f * (float(x) + 0.5f) / float(width) - 1.0f);
        const float r = std::sqrt(std::sqrt(u * u * u * u + v4));  // 0 at the centre, 1 at the edge's middle
        const float inside = std::clamp((1.0f - r) / border, 0.0f, 1.0f);
        shape[std::size_t(y) * width + x] += 1.0f - Smooth(inside);
      }
    }
    for (float& v : shape) v *= 0.5f;  // back into 0..1 for the histogram
  }

  // The dirty share is exact: the texels with the lowest shape values, found through a
  // histogram of the quantised values; ties within the cut bin go by index.
  const std::size_t dirty = std::size_t(std::llround(double(coverage) * double(n)));
  constexpr int kBins = 1 << 16;
  std::vector<std::uint16_t> key(n);
  std::vector<std::size_t> histogram(kBins, 0);
  for (std::size_t i = 0; i < n; ++i) {
    key[i] = std::uint16_t(std::clamp(int(shape[i] * float(kBins)), 0, kBins - 1));
    ++histogram[key[i]];
  }
  int cut = 0;
  std::size_t below = 0;
  while (cut < kBins && below + histogram[cut] < dirty) below += histogram[cut++];
  std::size_t takeAtCut = dirty - below;  // from bin `cut`, in index order
  // The soft edge: dirty texels within `softness` (in shape values) of the cut fade out
  // towards it; each keeps at least the smallest alpha, so the dirty share stays exact.
  const float cutValue = (float(cut) + 1.0f) / float(kBins);

  Texture tex(width, height, 0);
  const std::uint8_t r = ToByte(color.x), g = ToByte(color.y), b = ToByte(color.z);
  std::uint8_t* px = tex.pixels().data();
  for (std::size_t i = 0; i < n; ++i, px += 4) {
    bool isDirty = key[i] < cut;
    if (key[i] == cut && takeAtCut > 0) {
      isDirty = true;
      --takeAtCut;
    }
    if (!isDirty) {
      px[0] = r, px[1] = g, px[2] = b, px[3] = 0;
      continue;
    }
    const float shade = 0.8f + 0.2f * grain[i];
    px[0] = ToByte(color.x * shade);
    px[1] = ToByte(color.y * shade);
    px[2] = ToByte(color.z * shade);
    float alpha = color.w * (0.7f + 0.3f * grain[i]);
    if (softness > 0) alpha *= Smooth(std::clamp((cutValue - shape[i]) / softness, 0.0f, 1.0f));
    px[3] = softness > 0 ? std::max<std::uint8_t>(ToByte(alpha), 1) : ToByte(alpha);
  }
  return tex;
}

}  // namespace zem
