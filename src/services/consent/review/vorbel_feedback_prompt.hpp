#pragma once
// VorbelFeedbackPrompt: the animated dialog in which the player writes feedback. Built like the
// review dialog (VorbelReviewPrompt): a CanvasGroup on the root, the panel as first child, the
// same show and hide animations. Differences: Show takes one callback, which Validate calls
// with the text of `description`; after the show animation starts, `description` has the
// input focus; Cancel only hides. The text is never cleared, so the next showing starts with
// it. One showing takes one answer, as in the review dialog: a double tap files once.
// `dropdown` and `summary` are part of the layout; nothing reads them. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/animation_curve.hpp"
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Button;
class CanvasGroup;
class Dropdown;
class InputField;
}  // namespace zem

namespace VorbelSDK {

class VorbelFeedbackPrompt : public zem::Component {
 public:
  ZEM_COMPONENT(VorbelFeedbackPrompt);
  static void Describe(zem::data::TypeBuilder<VorbelFeedbackPrompt>& t);

  // --- scene fields ---------------------------------------------------------------------
  zem::Button* validate = nullptr;
  zem::Button* cancel = nullptr;
  zem::Dropdown* dropdown = nullptr;
  zem::InputField* summary = nullptr;
  zem::InputField* description = nullptr;
  float fadeInDuration = 0.35f;
  zem::AnimationCurve fadeInBounce;
  float fadeOutDuration = 0.25f;
  zem::AnimationCurve fadeOutBounce;

  void Show(std::function<void(const std::string&)> onValidate);

 private:
  void OnCreate() override;
  void Hide();
  void Validate();
  void Cancel();

  zem::CanvasGroup* group = nullptr;
  std::function<void(const std::string&)> onValidate;
  // Between Show and the first Validate or Cancel: a second press during the fade-out
  // (a double tap) does nothing.
  bool answering_ = false;
  [[maybe_unused]] std::int32_t rating = 0;  // read and written by nothing
};

}  // namespace VorbelSDK
