#pragma once
// A level's particle effect: held still from the start of the trash stage and played when
// the level is won. Acts on the ParticleSystem of its own object.
#include "engine/core/component.hpp"

class Zem_PartLevel : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_PartLevel);

  void OnEnable() override;
  void OnDisable() override;

  // Hub handlers.
  void OnStartTrash();
  void OnStartWin();
};
