#pragma once
// What the brush gives off while it cleans: foam and bubbles (_FOAM, a particle system that
// follows the brush) run while the brush's painter is changing dirt, and stop _HOLD seconds
// (game time) after its last stroke that did, so a stroke that pauses for a frame does not
// flicker. Checked every frame from the painter's last stroke.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class ParticleSystem;
class SpherePainter;
}  // namespace zem

class Zem_BrushFx : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_BrushFx);
  static void Describe(zem::data::TypeBuilder<Zem_BrushFx>& t);

  zem::ParticleSystem* _FOAM = nullptr;  // required
  float _HOLD = 0.15f;

  // True while the last stroke changed dirt.
  bool scrubbing() const { return scrubbing_; }

  void OnFrame() override;
  void OnDisable() override;

 private:
  void Set(bool on);
  bool scrubbing_ = false;
  double lastScrub_ = -1e9;
};
