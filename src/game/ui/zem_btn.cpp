/*
 * Runs press and release through one helper that differs only in its start and end scale.
 */
#include "game/ui/zem_btn.hpp"

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"

namespace {

void Press(zem::Button* button, float from, float to) {
  if (!button || !button->interactable) return;
  zem::Transform& t = button->transform();
  // The kill has to come before the new scale is set, or a tween still running from the last press
  // or release would go on writing over it.
  zem::Tween::Kill(button->engine(), &t);
  t.SetLocalScale(zem::Vec3(from));
  zem::Tween::ScaleTo(t, zem::Vec3(to), Zem_Btn::kPressTime);
}

}  // namespace

void Zem_Btn::Describe(zem::data::TypeBuilder<Zem_Btn>& t) {
  t.Method("OnDown", &Zem_Btn::OnDown).Method("OnUp", &Zem_Btn::OnUp).Method("OnClick", &Zem_Btn::OnClick);
}

void Zem_Btn::OnDown(zem::Button* button) { Press(button, 1.0f, kPressedScale); }

void Zem_Btn::OnUp(zem::Button* button) { Press(button, kPressedScale, 1.0f); }
