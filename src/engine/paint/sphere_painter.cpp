#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/core/object.hpp"
#include "engine/paint/paint.hpp"

namespace zem {

namespace {

// old moved towards target by amount16 / 65536 (amount16 in 1..65536), rounded away from
// old: at least one step while they differ, exactly target at 65536.
inline std::uint8_t Toward(int old, int target, int amount16) {
  int span = target - old;
  int step = ((span < 0 ? -span : span) * amount16 + 0xFFFF) >> 16;
  return std::uint8_t(span < 0 ? old - step : old + step);
}

// Floor and ceiling of a float within ±2^22, exact, without the rounding sequence or call the
// compiler makes for std::floor and std::ceil on the base instruction set.
inline int FloorSmall(float v) {
  const int i = int(v);
  return i - int(v < float(i));
}
inline int CeilSmall(float v) {
  const int i = int(v);
  return i + int(v > float(i));
}

inline int Amount16(float amount) { return CeilSmall(amount * 65536.0f); }  // amount in (0, 1]

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// How many of the n texels from px on have alpha 0, up to the first that has not; eight, then
// four at a time while they all have.
inline int ClearRun(const std::uint8_t* px, int n) {
  constexpr std::uint64_t kAlphas =
      std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0, 0, 0, 255, 0, 0, 0, 255});
  int i = 0;
  for (; i + 8 <= n; i += 8, px += 32) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, px, 8);
    std::memcpy(&b, px + 8, 8);
    std::memcpy(&c, px + 16, 8);
    std::memcpy(&d, px + 24, 8);
    if ((a | b | c | d) & kAlphas) break;
  }
  for (; i + 4 <= n; i += 4, px += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, px, 8);
    std::memcpy(&b, px + 8, 8);
    if ((a | b) & kAlphas) break;
  }
  for (; i < n && px[3] == 0; ++i, px += 4) {
  }
  return i;
}

// One stroke on one surface, in the surface's texel frame relative to the sphere's centre.
struct Stroke {
  Vec3 rowOrigin;  // centre of texel (0, 0) minus the sphere's centre
  Vec3 du, dv;
  float uu;  // du · du
  float r2, inner, inner2, soft, strength;
  std::uint8_t target[4];
  int x0, x1, y0, y1;  // texel box of the footprint, inclusive
};

// The rows of the box. Along a row the squared distance to the centre is a quadratic in the
// texel index, so each row's run of texels inside the sphere is solved for directly; the
// run gets one texel of slack each side and the per-texel test keeps the edge exact.
//
// Texel bytes may alias anything, so everything the loop reads is copied into locals first
// and each texel is changed in a local copy and stored once; otherwise every store would
// force the stroke's values to be loaded again.
template <bool kErase, bool kSoft, bool kOneCounter>
int PaintRows(Texture& tex, const Texture& ref, ChangedTexelCounter* const* counters, int counterCount, const Stroke& k,
              Texture::Rect& box) {
  const Vec3 rowOrigin = k.rowOrigin, dv = k.dv, du = k.du;
  const float uu = k.uu, r2 = k.r2, inner = k.inner, inner2 = k.inner2, soft = k.soft, strength = k.strength;
  const int hardAmount = Amount16(strength);
  const int x0 = k.x0, x1 = k.x1, y0 = k.y0, y1 = k.y1;
  const std::uint8_t target[4] = {k.target[0], k.target[1], k.target[2], k.target[3]};
  std::uint8_t* const pixels = tex.texel(0, 0);
  const std::uint8_t* const refPixels = ref.texel(0, 0);
  const std::size_t stride = std::size_t(tex.width()) * 4;
  const int limit = kOneCounter ? counters[0]->limit() : 0;
  int delta = 0;  // for the one counter
  // A full-strength eraser takes every dirty texel well inside its hard edge to alpha 0: those
  // runs go without the distance test. "Well inside" is kSureMargin texels within where the
  // row meets the edge, far more than the rounding of either sum, for brushes up to a thousand
  // texels across; larger ones test every texel.
  constexpr int kSureMargin = 3;
  const float edge2 = kSoft ? inner2 : r2;
  const bool sureInside = kErase && hardAmount >= 0x10000 && edge2 <= 1e6f * uu;

  int changed = 0;
  int bx0 = box.x0, bx1 = box.x1, by0 = box.y0, by1 = box.y1;
  for (int y = y0; y <= y1; ++y) {
    const Vec3 w0 = rowOrigin + float(y) * dv;  // texel (0, y)
    const float b = glm::dot(w0, du), c0 = glm::dot(w0, w0);
    const float disc = b * b - uu * (c0 - r2);
    if (disc < 0.0f) continue;
    const float root = std::sqrt(disc);
    const float qa = (-b - root) / uu, qb = (-b + root) / uu;
    if (std::isnan(qa) || std::isnan(qb)) continue;
    // max(floor(q), x0) is floor(max(q, x0)) for a whole x0; held within one texel past the
    // box's far side, the ends stay in range for the integer rounding and no run changes.
    const int xa = FloorSmall(std::min(std::max(qa, float(x0)), float(x1) + 1.0f));
    const int xb = CeilSmall(std::max(std::min(qb, float(x1)), float(x0) - 1.0f));
    if (xa > xb) continue;
    const float from = float(xa);
    // Distances from the run's first texel: small terms, so the rim stays exact in floats
    // even far from texel 0 on a large texture.
    const Vec3 ws = w0 + from * du;
    const float bs = glm::dot(ws, du), cs = glm::dot(ws, ws);
    std::uint8_t* px = pixels + std::size_t(y) * stride + std::size_t(xa) * 4;
    const std::uint8_t* rp = refPixels + std::size_t(y) * stride + std::size_t(xa) * 4;
    int first = -1, last = -1;
    int ia = std::numeric_limits<int>::max(), ib = 0;  // the sure run, if any
    if (sureInside) {
      const float discIn = b * b - uu * (c0 - edge2);
      if (discIn > 0.0f) {
        const float rootIn = std::sqrt(discIn);
        const float lo = (-b - rootIn) / uu, hi = (-b + rootIn) / uu;
        if (std::isfinite(lo) && std::isfinite(hi)) {
          const int a = std::max(CeilSmall(std::clamp(lo, from - 1.0f, float(xb) + 1.0f)) + kSureMargin, xa);
          const int z = std::min(FloorSmall(std::clamp(hi, from - 1.0f, float(xb) + 1.0f)) - kSureMargin, xb);
          if (a <= z) ia = a, ib = z;
        }
      }
    }
    int x = xa;
    // Past the erased texels from x up to end at most, x left on the last (the loop steps on).
    auto skipErased = [&x, &px, &rp](int end) {
      const int clean = ClearRun(px, end - x + 1);
      x += clean - 1;
      px += std::size_t(clean - 1) * 4;
      rp += std::size_t(clean - 1) * 4;
    };
    // The counters' share of the change of texel x, and the row's changed span.
    auto noteChange = [&](const std::uint8_t* before, const std::uint8_t* after) {
      if constexpr (kOneCounter) {
        delta += ChangedTexelCounter::Delta(limit, rp, before, after);
      } else {
        for (int i = 0; i < counterCount; ++i) counters[i]->OnTexelChanged(rp, before, after);
      }
      ++changed;
      first = first < 0 ? x : first;
      last = x;
    };
    for (; x <= xb; ++x, px += 4, rp += 4) {
      if constexpr (kErase) {
        if (x == ia) {
          for (; x <= ib; ++x, px += 4, rp += 4) {
            if (px[3] == 0) {
              skipErased(ib);
              continue;
            }
            std::uint8_t before[4], after[4];
            std::memcpy(before, px, 4);
            std::memcpy(after, before, 4);
            after[3] = 0;
            px[3] = 0;
            noteChange(before, after);
          }
          --x, px -= 4, rp -= 4;  // the outer loop steps on to ib + 1
          continue;
        }
        // Erased texels stay as they are: the runs of them a brush moving over washed dirt
        // crosses are skipped without the distance test (up to the sure run).
        if (px[3] == 0) {
          skipErased(x < ia ? std::min(ia - 1, xb) : xb);
          continue;
        }
      }
      const float j = float(x - xa);
      const float d2 = cs + j * (2.0f * bs + uu * j);
      if (d2 > r2) continue;
      int amount = hardAmount;
      if constexpr (kSoft) {
        if (d2 > inner2) {
          float falloff = 1.0f - (std::sqrt(d2) - inner) / soft;
          if (!(falloff > 0.0f)) continue;
          amount = Amount16(strength * falloff);
        }
      }
      std::uint8_t before[4], after[4];
      std::memcpy(before, px, 4);
      std::memcpy(after, before, 4);
      const bool full = amount >= 0x10000;  // the usual hard brush at full strength
      if constexpr (kErase) {
        if (before[3] == 0) continue;
        after[3] = full ? 0 : Toward(before[3], 0, amount);
      } else {
        if (full)
          std::memcpy(after, target, 4);
        else
          for (int i = 0; i < 4; ++i) after[i] = Toward(before[i], target[i], amount);
        if (std::memcmp(before, after, 4) == 0) continue;
      }
      std::memcpy(px, after, 4);
      noteChange(before, after);
    }
    if (first >= 0) {
      bx0 = std::min(bx0, first);
      bx1 = std::max(bx1, last + 1);
      by0 = std::min(by0, y);
      by1 = y + 1;
    }
  }
  if constexpr (kOneCounter) counters[0]->AddToCount(delta);
  box = {bx0, by0, bx1, by1};
  return changed;
}

using RowPainter = int (*)(Texture&, const Texture&, ChangedTexelCounter* const*, int, const Stroke&, Texture::Rect&);

template <bool kErase, bool kSoft>
RowPainter PickRows(bool oneCounter) {
  return oneCounter ? &PaintRows<kErase, kSoft, true> : &PaintRows<kErase, kSoft, false>;
}

}  // namespace

void SpherePainter::HandleHit(const PaintHit& hit) {
  if (hit.preview) return;
  lastChanged_ = 0;
  auto* system = engine().GetSystem<PaintSurfaces>();
  if (!system) return;
  // Painting never adds or removes surfaces, so the list is stable while we walk it.
  for (PaintableSurface* surface : system->surfaces) {
    if (!surface->isActiveAndEnabled() || !surface->object().IsAlive()) continue;
    const SurfaceFrame& f = surface->Frame();
    float reach = f.boundsRadius + radius;
    Vec3 d = hit.position - f.centre;
    if (glm::dot(d, d) > reach * reach) continue;
    lastChanged_ += PaintOn(*surface, hit);
  }
}

int SpherePainter::PaintOn(PaintableSurface& surface, const PaintHit& hit) {
  if (hit.preview || !surface.prepared() || !surface.paintable()) return 0;
  const float r = radius;
  if (!(r > 0.0f) || !std::isfinite(r) || !Finite(hit.position)) return 0;
  const float strength = std::clamp(opacity, 0.0f, 1.0f) * std::clamp(hit.pressure, 0.0f, 1.0f);
  if (!(strength > 0.0f)) return 0;

  Texture& tex = surface.texture();
  const Texture& ref = surface.reference();
  const int w = tex.width(), h = tex.height();
  const SurfaceFrame& f = surface.Frame();
  const Vec3 c = hit.position;

  // Footprint: the sphere cuts the surface's plane in a disc of radius rho around the
  // projected centre. In texel coordinates (s, t) the disc spans s ± rho·|∇s|, t ± rho·|∇t|,
  // where the gradients come from the inverse Gram matrix of (du, dv): exact for any
  // scale or skew of the surface.
  const float ga = glm::dot(f.du, f.du), gb = glm::dot(f.du, f.dv), gc = glm::dot(f.dv, f.dv);
  const float det = ga * gc - gb * gb;
  if (!(det > 0.0f) || !std::isfinite(det)) return 0;
  const Vec3 normal = glm::cross(f.du, f.dv) / std::sqrt(det);
  const Vec3 rel = c - f.origin;
  const float dist = glm::dot(rel, normal);
  const float rho2 = r * r - dist * dist;
  if (rho2 < 0.0f) return 0;
  const float rho = std::sqrt(rho2);
  const float pu = glm::dot(f.du, rel), pv = glm::dot(f.dv, rel);
  const float s = (gc * pu - gb * pv) / det, t = (ga * pv - gb * pu) / det;
  const float es = rho * std::sqrt(gc / det), et = rho * std::sqrt(ga / det);
  // Texel x has its centre at x + 0.5; one texel of slack either side absorbs rounding, the
  // distance test below decides. Clamp in float before converting so far hits stay defined.
  auto lo = [](float v, int size) { return int(std::clamp(std::floor(v - 0.5f), 0.0f, float(size))); };
  auto hi = [](float v, int size) { return int(std::clamp(std::ceil(v - 0.5f), -1.0f, float(size - 1))); };
  const int x0 = lo(s - es, w), x1 = hi(s + es, w);
  const int y0 = lo(t - et, h), y1 = hi(t + et, h);
  if (x0 > x1 || y0 > y1) return 0;

  Stroke k;
  k.rowOrigin = f.origin + 0.5f * f.du + 0.5f * f.dv - c;
  k.du = f.du;
  k.dv = f.dv;
  k.uu = ga;
  k.r2 = r * r;
  k.inner = r * std::clamp(hardness, 0.0f, 1.0f);
  k.inner2 = k.inner * k.inner;
  k.soft = r - k.inner;
  k.strength = strength;
  for (int i = 0; i < 4; ++i)
    k.target[i] = std::uint8_t(std::clamp(std::isfinite(color[i]) ? color[i] : 0.0f, 0.0f, 1.0f) * 255.0f + 0.5f);
  k.x0 = x0, k.x1 = x1, k.y0 = y0, k.y1 = y1;

  const bool soft = k.inner < r;
  Texture::Rect box{w, h, 0, 0};
  ChangedTexelCounter* const* counters = surface.counters.data();
  const int counterCount = int(surface.counters.size());
  const bool one = counterCount == 1;
  RowPainter rows = blend == PaintBlend::Erase ? (soft ? PickRows<true, true>(one) : PickRows<true, false>(one))
                                               : (soft ? PickRows<false, true>(one) : PickRows<false, false>(one));
  const int changed = rows(tex, ref, counters, counterCount, k, box);
  if (changed > 0) tex.MarkChanged(box.x0, box.y0, box.x1, box.y1);
  return changed;
}

void HitCache::HandleHitPoint(Object& obj, bool preview, int priority, float pressure, Vec3 position, Quat rotation) {
  if (obj_ != &obj) {
    obj_ = &obj;
    receivers_ = obj.GetComponents<SpherePainter>();
  }
  const PaintHit hit{preview, priority, pressure, position, rotation};
  for (SpherePainter* painter : receivers_)
    if (painter->isActiveAndEnabled() && obj.IsAlive()) painter->HandleHit(hit);
}

}  // namespace zem
