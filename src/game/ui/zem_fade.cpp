#include "game/ui/zem_fade.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"

void Zem_Fade::Describe(zem::data::TypeBuilder<Zem_Fade>& t) { t.Field("_TIME", &Zem_Fade::_TIME); }

void Zem_Fade::OnEnable() { Zem_State::evt_main_start_trash.Subscribe<&Zem_Fade::OnStartTrash>(this); }

void Zem_Fade::OnDisable() { Zem_State::evt_main_start_trash.Unsubscribe<&Zem_Fade::OnStartTrash>(this); }

void Zem_Fade::OnStartTrash() {
  zem::Image* image = object().GetComponent<zem::Image>();
  if (!image) return;
  zem::Tween::Kill(engine(), image);
  image->SetAlpha(1);
  // In kSteps steps of alpha, not a new one every frame: each step draws the whole screen
  // again, and a flat colour fading over half a second looks as smooth in fifteen (about
  // one every other frame).
  zem::Tween::Float(
      image, object(), [image] { return image->alpha(); },
      [image](float a) { image->SetAlpha(std::round(a * kSteps) / kSteps); }, 0.0f,
      std::isfinite(_TIME) ? _TIME : 0.0f);
}
