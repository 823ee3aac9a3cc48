#pragma once
// The brush: every frame while its object is active it paints at its own position and
// rotation through one hit cache (made with the component, so the paint receivers on its
// object are looked up once). It goes back to the pose it was created with whenever the wash
// stage starts. Its object carries a SpherePainter and the CharacterController that touch
// control moves it with.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/paint/paint.hpp"

class Zem_Brush : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Brush);

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

  // Hub handler: back to the starting pose.
  void OnStartWash();

  zem::HitCache hitCache;

 private:
  zem::Vec3 _start_pos{0};
  zem::Quat _start_rot{1, 0, 0, 0};
};
