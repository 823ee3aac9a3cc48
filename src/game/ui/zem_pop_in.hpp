#pragma once
// A panel that pops in: each time its object is shown, its transform's running tweens are
// killed and it grows from _FROM of its size to full size over _TIME seconds with an
// overshoot (out-back easing).
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

class Zem_PopIn : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_PopIn);
  static void Describe(zem::data::TypeBuilder<Zem_PopIn>& t);

  float _FROM = 0.6f;
  float _TIME = 0.3f;

  void OnEnable() override;
};
