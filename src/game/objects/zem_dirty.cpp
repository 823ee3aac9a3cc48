#include "game/objects/zem_dirty.hpp"

#include <cmath>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/paint/paint.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_utils.hpp"

void Zem_Dirty::Describe(zem::data::TypeBuilder<Zem_Dirty>& t) {
  t.Field("_IS_PHYSIC", &Zem_Dirty::_IS_PHYSIC);
  t.Field("_MAX_CNT", &Zem_Dirty::_MAX_CNT);
  // A patch with a fixed target and no counter could never be washed: its target stays above
  // 0 and its washed amount at 0, so its level would never end. Without a fixed target it
  // weighs nothing and is let through.
  t.Validate([](const Zem_Dirty& d) -> std::string {
    if (d._MAX_CNT < 1 || d.object().GetComponent<zem::ChangedTexelCounter>()) return {};
    return "_MAX_CNT: " + std::to_string(d._MAX_CNT) +
           " changed texels can never be counted: the object has no ChangedTexelCounter";
  });
}

void Zem_Dirty::OnEnable() { Zem_State::evt_main_start_win.Subscribe<&Zem_Dirty::OnStartWin>(this); }

void Zem_Dirty::OnDisable() { Zem_State::evt_main_start_win.Unsubscribe<&Zem_Dirty::OnStartWin>(this); }

void Zem_Dirty::OnStart() { Counter(); }

void Zem_Dirty::OnStartWin() { object().Destroy(); }

// Taken when the patch first runs; the level controller may ask for figures before that,
// so it is also fetched on demand. A patch without a counter says so once and reports 0.
zem::ChangedTexelCounter* Zem_Dirty::Counter() {
  if (!_counter) _counter = object().GetComponent<zem::ChangedTexelCounter>();
  if (!_counter && !counterMissingSaid_) {
    zem::Log::Error("Zem_Dirty: the patch has no ChangedTexelCounter and reports no figures", &object());
    counterMissingSaid_ = true;
  }
  return _counter;
}

float Zem_Dirty::Weight() const {
  const zem::Vec3 s = transform().localScale();
  return std::sqrt(std::sqrt(s.x * s.y * s.z));
}

std::int32_t Zem_Dirty::GetTarget() {
  zem::ChangedTexelCounter* counter = Counter();
  const int n = _MAX_CNT >= 1 ? _MAX_CNT : (counter ? counter->total() : 0);
  return Zem_Utils::FloorToInt(Weight() * float(n));
}

std::int32_t Zem_Dirty::GetCurrent() {
  zem::ChangedTexelCounter* counter = Counter();
  return Zem_Utils::FloorToInt(Weight() * float(counter ? counter->count() : 0));
}
