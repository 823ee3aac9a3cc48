/*
 * Restarts a scale tween on every enable, after replacing unusable field values.
 */
#include "game/ui/zem_pop_in.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"

void Zem_PopIn::Describe(zem::data::TypeBuilder<Zem_PopIn>& t) {
  t.Field("_FROM", &Zem_PopIn::_FROM).Field("_TIME", &Zem_PopIn::_TIME);
}

void Zem_PopIn::OnEnable() {
  // The finite test comes first because clamp would pass NaN through; NaN gives 1, and 1.7 is
  // clamped to 1.
  const float from = std::isfinite(_FROM) ? std::clamp(_FROM, 0.0f, 1.0f) : 1.0f;
  zem::Tween::Kill(engine(), &transform());
  transform().SetLocalScale(zem::Vec3(from));
  zem::Tween::ScaleTo(transform(), zem::Vec3(1), std::isfinite(_TIME) ? _TIME : 0.0f, zem::Ease::OutBack);
}
