/*
 * Carries one showing of the feedback dialog from its buttons to the caller. OnCreate wires the
 * buttons, Show stores the callback and opens the dialog for an answer, and the first press of
 * either button closes it through Hide. The flag answering_ links them: Show sets it, Validate and
 * Cancel clear it, so neither acts before a first Show.
 */
#include "services/consent/review/vorbel_feedback_prompt.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui.hpp"
#include "services/consent/review/dialog_animation.hpp"

namespace VorbelSDK {

void VorbelFeedbackPrompt::Describe(zem::data::TypeBuilder<VorbelFeedbackPrompt>& t) {
  using zem::data::Required;
  t.Field("validate", &VorbelFeedbackPrompt::validate, Required)
      .Field("cancel", &VorbelFeedbackPrompt::cancel, Required)
      .Field("dropdown", &VorbelFeedbackPrompt::dropdown)
      .Field("summary", &VorbelFeedbackPrompt::summary)
      .Field("description", &VorbelFeedbackPrompt::description, Required)
      .Field("fadeInDuration", &VorbelFeedbackPrompt::fadeInDuration)
      .Field("fadeInBounce", &VorbelFeedbackPrompt::fadeInBounce)
      .Field("fadeOutDuration", &VorbelFeedbackPrompt::fadeOutDuration)
      .Field("fadeOutBounce", &VorbelFeedbackPrompt::fadeOutBounce);
  // A prompt with no object is let through, as it has no children to count.
  t.Validate([](const VorbelFeedbackPrompt& p) -> std::string {
    if (p.objectOrNull() && p.object().children().empty())
      return "description: the dialog needs a first child, the panel";
    return "";
  });
}

void VorbelFeedbackPrompt::OnCreate() {
  validate->onClick.AddListener([this] { Validate(); });
  cancel->onClick.AddListener([this] { Cancel(); });
  group = object().GetComponent<zem::CanvasGroup>();
  if (!group) zem::Log::Error("VorbelFeedbackPrompt: no CanvasGroup on the dialog; it shows without fading", &object());
}

void VorbelFeedbackPrompt::Show(std::function<void(const std::string&)> callback) {
  onValidate = std::move(callback);
  answering_ = true;
  object().SetActive(true);
  // Stopped before the new animation starts, since a fade-out still running would deactivate the
  // dialog just shown.
  StopRoutines();
  dialog::AnimateIn(*this, group, fadeInBounce, fadeInDuration);
  description->Focus();
}

void VorbelFeedbackPrompt::Hide() { dialog::AnimateOut(*this, group, fadeOutBounce, fadeOutDuration); }

void VorbelFeedbackPrompt::Validate() {
  if (!std::exchange(answering_, false)) return;
  // A copy: the callback may show the dialog again or change the field.
  const std::string text = description->text;
  // An empty callback is skipped, because calling an empty std::function throws; the dialog still
  // hides.
  if (onValidate) onValidate(text);
  Hide();
}

void VorbelFeedbackPrompt::Cancel() {
  // The stored callback stays in place after a cancel, but Validate cannot reach it until Show
  // sets the flag again.
  if (std::exchange(answering_, false)) Hide();
}

}  // namespace VorbelSDK
