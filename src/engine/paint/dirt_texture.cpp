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

// One octave of value noise (0..1) at `scale` lattice cells per texel. Along x the cell of
// each texel and its smoothed offset in the cell are the same on every row, so they are worked
// out once; a row then blends the lattice down each cell edge (Column) and across each texel
// (AddRow). Coordinates are never negative, so truncation is the floor.
class NoiseOctave {
 public:
  NoiseOctave(int width, float scale, float weight, std::uint32_t seed)
      : scale_(scale), weight_(weight), seed_(seed), cell_(std::size_t(width)), along_(std::size_t(width)) {
    for (int x = 0; x < width; ++x) {
      const float px = float(x) * scale;
      const int ix = int(px);
      cell_[std::size_t(x)] = ix;
      along_[std::size_t(x)] = Smooth(px - float(ix));
    }
    edges_.resize(std::size_t(width > 0 ? cell_.back() + 2 : 0));
  }

  // Adds weight × the octave's row y to out.
  void AddRow(float* out, int y) {
    const float py = float(y) * scale_;
    const int iy = int(py);
    const float ty = Smooth(py - float(iy));
    for (std::size_t i = 0; i < edges_.size(); ++i) {
      const float a = Lattice(int(i), iy, seed_), c = Lattice(int(i), iy + 1, seed_);
      edges_[i] = a + (c - a) * ty;
    }
    const int* cell = cell_.data();
    const float* along = along_.data();
    const float* edge = edges_.data();
    const float weight = weight_;
    for (std::size_t x = 0; x < cell_.size(); ++x) {
      const float left = edge[cell[x]], right = edge[cell[x] + 1];
      out[x] += weight * (left + (right - left) * along[x]);
    }
  }

 private:
  float scale_, weight_;
  std::uint32_t seed_;
  std::vector<int> cell_;     // lattice cell of each column
  std::vector<float> along_;  // smoothed offset of each column in its cell
  std::vector<float> edges_;  // this row's value on each cell edge
};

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
  NoiseOctave octaves[] = {
      {width, cells, 0.55f, seed}, {width, cells * 2.3f, 0.3f, seed + 1}, {width, cells * 5.1f, 0.15f, seed + 2}};
  // Grain no finer than about three texels, so large textures get mottling, not speckle.
  NoiseOctave grainOctave(width, std::min(cells * 24.0f, 0.35f), 1.0f, seed + 3);
  for (int y = 0; y < height; ++y) {
    float* shapeRow = &shape[std::size_t(y) * width];
    for (NoiseOctave& octave : octaves) octave.AddRow(shapeRow, y);
    grainOctave.AddRow(&grain[std::size_t(y) * width], y);
  }
  // Towards the texture's border the dirt thins out: the shape is raised over the outer
  // `border` share of a rounded rectangle (a superellipse), so the cut below follows the noise
  // there and the patch ends in an irregular outline rather than the texture's straight edge.
  // Then it is halved, back into 0..1 for the histogram.
  if (border > 0) {
    std::vector<float> u4(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
      const float u = std::fabs(2.0f * (float(x) + 0.5f) / float(width) - 1.0f);
      u4[std::size_t(x)] = u * u * u * u;
    }
    for (int y = 0; y < height; ++y) {
      const float v = std::fabs(2.0f * (float(y) + 0.5f) / float(height) - 1.0f);
      const float v4 = v * v * v * v;
      float* row = &shape[std::size_t(y) * width];
      for (int x = 0; x < width; ++x) {
        const float r = std::sqrt(std::sqrt(u4[std::size_t(x)] + v4));  // 0 at the centre, 1 at the edge's middle
        const float inside = std::clamp((1.0f - r) / border, 0.0f, 1.0f);
        row[x] = (row[x] + (1.0f - Smooth(inside))) * 0.5f;
      }
    }
  }

  // The dirty share is exact: the texels with the lowest shape values, found through a
  // histogram of the values quantised to 16 bits (first of their high byte, then of the low
  // byte within the high byte where the share is reached); ties within the cut value go by
  // index.
  const std::size_t dirty = std::size_t(std::llround(double(coverage) * double(n)));
  constexpr int kBins = 1 << 16;
  std::vector<std::uint16_t> key(n);
  std::size_t coarse[256] = {};
  for (std::size_t i = 0; i < n; ++i) {
    key[i] = std::uint16_t(std::clamp(int(shape[i] * float(kBins)), 0, kBins - 1));
    ++coarse[key[i] >> 8];
  }
  int high = 0;
  std::size_t below = 0;
  while (high < 256 && below + coarse[high] < dirty) below += coarse[high++];
  int cut = kBins;
  if (high < 256) {
    std::size_t fine[256] = {};
    for (std::size_t i = 0; i < n; ++i)
      if (key[i] >> 8 == high) ++fine[key[i] & 0xFF];
    int low = 0;
    while (below + fine[low] < dirty) below += fine[low++];  // stops within the bin: its total reaches `dirty`
    cut = high << 8 | low;
  }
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
