#pragma once
// Press feedback for UI buttons: the scene binds OnDown and OnUp to a button's press and
// release lists, passing the button. While pressed the button shrinks to 0.92 of its size
// over 0.1 s; on release it grows back to 1 over 0.1 s. Each starts from a fixed scale (1 on
// press, 0.92 on release) after killing the button transform's running tweens without
// completing them, so a quick release jumps to 0.92 and a new press during the spring-back
// jumps to 1. Only the button's own interactable flag is consulted (not those of canvas
// groups above it); a null button does nothing.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Button;
}

class Zem_Btn : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Btn);
  static void Describe(zem::data::TypeBuilder<Zem_Btn>& t);

  static constexpr float kPressedScale = 0.92f;
  static constexpr float kPressTime = 0.1f;

  void OnDown(zem::Button* button);
  void OnUp(zem::Button* button);
  // Has no effect.
  void OnClick() {}
};
