/*
 * Counts a surface's changed texels by a full scan on Attach or Recount, so that painters need add
 * only differences afterwards. Surface and counter point at each other: Attach puts the counter in
 * the surface's list, and OnDestroy takes it out so that the list keeps no pointer to a dead
 * counter.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/paint/paint.hpp"

namespace zem {

void ChangedTexelCounter::Recount() {
  // Compare in bytes: a difference d/255 is above the threshold exactly when d > floor(threshold × 255).
  float th = std::isfinite(threshold) ? std::clamp(threshold, 0.0f, 1.0f) : 0.0f;
  // A threshold of 0.1 gives 25.5 and so limit 25: a channel difference of 26 counts, 25 doesn't.
  limit_ = int(std::floor(th * 255.0f));
  count_ = total_ = 0;
  if (!surface_ || !surface_->prepared()) return;
  const Texture& tex = surface_->texture();
  const Texture& ref = surface_->reference();
  const std::uint8_t* cur = tex.pixels().data();
  const std::uint8_t* rp = ref.pixels().data();
  const std::size_t n = ref.pixels().size();
  for (std::size_t i = 0; i < n; i += 4) {
    // Texels too transparent in the reference enter neither number, so this scan can't give a
    // count above total.
    if (rp[i + 3] <= limit_) continue;
    ++total_;
    if (Differs(limit_, rp + i, cur + i)) ++count_;
  }
}

void ChangedTexelCounter::Attach(PaintableSurface& surface) {
  if (surface_ == &surface) return;
  if (surface_) {
    auto& old = surface_->counters;
    old.erase(std::remove(old.begin(), old.end(), this), old.end());
  }
  surface_ = &surface;
  // Listed at most once; a second entry could let one texel change be added twice.
  if (std::find(surface.counters.begin(), surface.counters.end(), this) == surface.counters.end())
    surface.counters.push_back(this);
  Recount();
}

void ChangedTexelCounter::OnCreate() {
  if (surface_) return;
  auto* surface = object().GetComponent<PaintableSurface>();
  if (!surface) return;  // reported at start, in case the surface is added after us
  if (!surface->prepared())
    surface->Prepare();  // attaches this counter
  else
    Attach(*surface);
}

void ChangedTexelCounter::OnStart() {
  if (!surface_)
    Log::Error("ChangedTexelCounter: the object has no PaintableSurface; count and total stay 0", &object());
}

void ChangedTexelCounter::OnDestroy() {
  if (!surface_) return;
  auto& list = surface_->counters;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  surface_ = nullptr;
}

}  // namespace zem
