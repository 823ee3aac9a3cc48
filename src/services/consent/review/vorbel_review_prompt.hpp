#pragma once
// VorbelReviewPrompt: the animated star-rating dialog. A plain scene component on the dialog's
// root object, which carries the CanvasGroup that fades the whole dialog and whose first child
// is the panel that scales; the object stays inactive until first shown.
//
// Show(onValidate, onCancel) stores the callbacks, activates the dialog, stops every routine
// running on it (a fade-out under way ends before its callback, so the dialog stays) and
// starts the show animation: Bounce of the panel over fadeInBounce and Fade of the group from
// 0 to 1, both fadeInDuration long. A star tap Set(k) lights stars 1..k (starsSelected,
// starsSelectedSprite), dims the rest (starsFaded, starsSprite) and bounces the tapped star on
// its own button (so other stars' bounces run on). Validate reports `rating` (0 before any
// tap, else the last one, also from an earlier showing), Cancel reports nothing; both then
// hide: Bounce over fadeOutBounce and Fade from 1 to 0, which deactivates the dialog at its end.
// One showing takes one answer: a second press of Validate or Cancel before the next Show (a
// double tap during the fade-out) does nothing. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/animation_curve.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Button;
class CanvasGroup;
}  // namespace zem

namespace VorbelSDK {

class VorbelReviewPrompt : public zem::Component {
 public:
  ZEM_COMPONENT(VorbelReviewPrompt);
  static void Describe(zem::data::TypeBuilder<VorbelReviewPrompt>& t);

  // --- scene fields ---------------------------------------------------------------------
  zem::Button* validate = nullptr;
  zem::Button* cancel = nullptr;
  std::vector<zem::Button*> stars;  // index 0: one star
  float fadeInDuration = 0.35f;
  zem::AnimationCurve fadeInBounce;
  float fadeOutDuration = 0.25f;
  zem::AnimationCurve fadeOutBounce;
  zem::AnimationCurve starsBounce;
  float starsBounceDuration = 0.3f;
  std::string starsSprite;          // image asset of an unlit star
  std::string starsSelectedSprite;  // image asset of a lit star
  zem::Color starsFaded{1, 1, 1, 0.4f};
  zem::Color starsSelected{1, 0.8f, 0.2f, 1};

  // The dialog's callbacks: the rating, and a cancellation.
  void Show(std::function<void(std::int32_t)> onValidate, std::function<void()> onCancel);

  // The rating last chosen (0 before any star was tapped).
  std::int32_t Rating() const { return rating; }

 private:
  void OnCreate() override;
  void Hide();
  void Validate();
  void Cancel();
  void Set(std::int32_t rating);

  zem::CanvasGroup* group = nullptr;
  std::function<void(std::int32_t)> onValidate;
  std::function<void()> onCancel;
  // Between Show and the first Validate or Cancel: a second press during the fade-out
  // (a double tap) does nothing.
  bool answering_ = false;
  std::int32_t rating = 0;
};

}  // namespace VorbelSDK
