/*
 * Scales a dialog's panel and fades its group frame by frame, with two helpers that start both
 * effects together on a dialog. AnimateIn and AnimateOut hand both routines the same duration, and
 * the two then run independently of each other. Each routine looks its target up again on every
 * frame, since the object may be destroyed while the routine waits.
 */
#include "services/consent/review/dialog_animation.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/ui.hpp"

namespace VorbelSDK::dialog {

zem::Routine Bounce(zem::Object* element, zem::AnimationCurve curve, float duration, std::function<void()> callback) {
  if (!element) co_return;
  const zem::Engine& engine = element->engine();
  const zem::Ref<zem::Object> target(element);
  const double start = engine.clock().time;
  for (;;) {
    zem::Object* o = target.Get();
    if (!o) co_return;
    const double elapsed = engine.clock().time - start;
    // The negated comparison also ends the loop for a NaN duration, and a duration of 0 leaves
    // here before the division below.
    if (!(elapsed < double(duration))) break;
    const float v = curve.Evaluate(float(elapsed / double(duration)));
    o->transform().SetLocalScale(zem::Vec3(v, v, v));
    co_await zem::NextFrame();
  }
  const float v = curve.Evaluate(1.0f);
  // The target was checked in this same pass and nothing has been awaited since, so Get() still
  // finds it.
  target.Get()->transform().SetLocalScale(zem::Vec3(v, v, v));
  if (callback) callback();
}

zem::Routine Fade(zem::CanvasGroup* group, float duration, float from, float to, std::function<void()> callback) {
  if (!group) co_return;
  const zem::Engine& engine = group->engine();
  const zem::Ref<zem::CanvasGroup> target(group);
  const double start = engine.clock().time;
  const float lo = std::min(from, to), hi = std::max(from, to);
  for (;;) {
    zem::CanvasGroup* g = target.Get();
    if (!g) co_return;
    const double elapsed = engine.clock().time - start;
    if (!(elapsed < double(duration))) break;
    const float t = std::clamp(float(elapsed / double(duration)), 0.0f, 1.0f);
    // Fading from 1 to 0 with a quarter of the time gone gives 1 + 0.25 × (0 − 1) = 0.75. The
    // clamp keeps rounding from stepping past either end.
    g->alpha = std::clamp(from + t * (to - from), lo, hi);
    co_await zem::NextFrame();
  }
  target.Get()->alpha = to;
  if (callback) callback();
}

void AnimateIn(zem::Component& dialog, zem::CanvasGroup* group, const zem::AnimationCurve& bounce, float duration) {
  zem::Object& o = dialog.object();
  if (!o.children().empty()) dialog.StartRoutine(Bounce(o.children().front(), bounce, duration, nullptr));
  if (group) dialog.StartRoutine(Fade(group, duration, 0, 1, nullptr));
}

void AnimateOut(zem::Component& dialog, zem::CanvasGroup* group, const zem::AnimationCurve& bounce, float duration) {
  zem::Object& o = dialog.object();
  // The curve is played forwards here as in AnimateIn, so how the panel leaves depends on the
  // curve the caller hands in.
  if (!o.children().empty()) dialog.StartRoutine(Bounce(o.children().front(), bounce, duration, nullptr));
  auto deactivate = [&o] { o.SetActive(false); };
  if (group)
    dialog.StartRoutine(Fade(group, duration, 1, 0, deactivate));
  else
    deactivate();
}

}  // namespace VorbelSDK::dialog
