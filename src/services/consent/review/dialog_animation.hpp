#pragma once
// The two routines that animate the review and feedback dialogs, on the scaled game clock
// (they stand still while it is frozen). Each is started on the component whose object is to
// own it (Component::StartRoutine); its first step runs inside that call, then one step per
// frame.
//
// Bounce: the element's local scale is (v, v, v) with v = curve(elapsed ÷ duration) while
// elapsed < duration; then v = curve(1), the callback, the end.
// Fade: the group's alpha is from + t × (to − from), t = elapsed ÷ duration clamped to 0..1,
// while elapsed < duration; then exactly `to`, the callback, the end.
// A duration of 0 or less ends both at their first step. The element and the group are
// followed by reference: when their object is gone the routine ends without its callback.
#include <functional>

#include "engine/core/animation_curve.hpp"
#include "engine/core/routine.hpp"

namespace zem {
class Component;
class Object;
class CanvasGroup;
}  // namespace zem

namespace VorbelSDK::dialog {

zem::Routine Bounce(zem::Object* element, zem::AnimationCurve curve, float duration, std::function<void()> callback);
zem::Routine Fade(zem::CanvasGroup* group, float duration, float from, float to, std::function<void()> callback);

// A dialog's show and hide, started on the dialog component: its first child (the panel)
// bounces over the curve and its group (if any) fades in or out over the duration. Hiding
// deactivates the dialog's object when the fade ends, or at once without a group.
void AnimateIn(zem::Component& dialog, zem::CanvasGroup* group, const zem::AnimationCurve& bounce, float duration);
void AnimateOut(zem::Component& dialog, zem::CanvasGroup* group, const zem::AnimationCurve& bounce, float duration);

}  // namespace VorbelSDK::dialog
