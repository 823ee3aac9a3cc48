/*
 * Turns the painter's last stroke into a foam on/off state, by remembering when dirt last changed.
 */
#include "game/objects/zem_brush_fx.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/paint/paint.hpp"

void Zem_BrushFx::Describe(zem::data::TypeBuilder<Zem_BrushFx>& t) {
  t.Field("_FOAM", &Zem_BrushFx::_FOAM, zem::data::Required).Field("_HOLD", &Zem_BrushFx::_HOLD);
}

void Zem_BrushFx::OnFrame() {
  const auto* painter = object().GetComponent<zem::SpherePainter>();
  const double now = engine().clock().time;
  if (painter && painter->lastChanged() > 0) lastScrub_ = now;
  // With _HOLD at 0.15, a change at 10.0 s keeps the foam on at 10.1 s and off by 10.2 s.
  Set(now - lastScrub_ <= double(_HOLD));
}

void Zem_BrushFx::OnDisable() {
  // Forgets the last stroke, so enabling the brush again does not restart the foam by itself.
  lastScrub_ = -1e9;
  Set(false);
}

void Zem_BrushFx::Set(bool on) {
  scrubbing_ = on;
  if (!_FOAM) return;
  if (on && !_FOAM->IsPlaying()) _FOAM->Play();
  if (!on && _FOAM->IsPlaying()) _FOAM->Stop();
}
