#pragma once
// The fade between levels: a full-screen image that, when a level starts ("start_trash"),
// turns opaque and fades out over _TIME seconds, so the old room gives way to the new one
// through a short flash of colour instead of a hard cut, in kSteps steps. It takes no presses (give its image
// raycastTarget false). Without an Image on its object it does nothing.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

class Zem_Fade : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Fade);
  static void Describe(zem::data::TypeBuilder<Zem_Fade>& t);

  float _TIME = 0.45f;
  static constexpr float kSteps = 15;  // alpha levels the fade passes through

  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnStartTrash();
};
