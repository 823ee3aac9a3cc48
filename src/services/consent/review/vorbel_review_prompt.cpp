/*
 * Turns star taps and two buttons into one rating answer per showing. OnCreate comes first: it
 * wires the buttons and finds the CanvasGroup that the animations use. Each star's listener hands
 * its number to Set, which keeps it in rating and repaints the row; Validate passes that number to
 * the callback stored by Show, and Cancel calls the other one.
 */
#include "services/consent/review/vorbel_review_prompt.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui.hpp"
#include "services/consent/review/dialog_animation.hpp"

namespace VorbelSDK {
namespace {

// The button's own graphic is preferred; when it is null or not an Image, the cast gives null and
// an Image component on the same object is used, which may be absent too. Callers check the result
// for null.
zem::Image* StarImage(zem::Button* star) {
  if (!star) return nullptr;
  if (auto* image = dynamic_cast<zem::Image*>(star->graphic())) return image;
  return star->object().GetComponent<zem::Image>();
}

}  // namespace

void VorbelReviewPrompt::Describe(zem::data::TypeBuilder<VorbelReviewPrompt>& t) {
  using zem::data::AssetPath;
  using zem::data::Required;
  t.Field("validate", &VorbelReviewPrompt::validate, Required)
      .Field("cancel", &VorbelReviewPrompt::cancel, Required)
      .Field("stars", &VorbelReviewPrompt::stars, Required)
      .Field("fadeInDuration", &VorbelReviewPrompt::fadeInDuration)
      .Field("fadeInBounce", &VorbelReviewPrompt::fadeInBounce)
      .Field("fadeOutDuration", &VorbelReviewPrompt::fadeOutDuration)
      .Field("fadeOutBounce", &VorbelReviewPrompt::fadeOutBounce)
      .Field("starsBounce", &VorbelReviewPrompt::starsBounce)
      .Field("starsBounceDuration", &VorbelReviewPrompt::starsBounceDuration)
      .Field("starsSprite", &VorbelReviewPrompt::starsSprite, AssetPath)
      .Field("starsSelectedSprite", &VorbelReviewPrompt::starsSelectedSprite, AssetPath)
      .Field("starsFaded", &VorbelReviewPrompt::starsFaded)
      .Field("starsSelected", &VorbelReviewPrompt::starsSelected);
  t.Validate([](const VorbelReviewPrompt& p) -> std::string {
    if (p.objectOrNull() && p.object().children().empty()) return "stars: the dialog needs a first child, the panel";
    return "";
  });
}

void VorbelReviewPrompt::OnCreate() {
  validate->onClick.AddListener([this] { Validate(); });
  cancel->onClick.AddListener([this] { Cancel(); });
  for (std::size_t k = 0; k < stars.size(); ++k) {
    // Copied into the listener, so each star keeps its own number: index 0 gives 1, index 4 gives
    // 5.
    const auto value = static_cast<std::int32_t>(k + 1);
    stars[k]->onClick.AddListener([this, value] { Set(value); });
    if (zem::Image* image = StarImage(stars[k])) image->color = starsFaded;
  }
  group = object().GetComponent<zem::CanvasGroup>();
  if (!group) zem::Log::Error("VorbelReviewPrompt: no CanvasGroup on the dialog; it shows without fading", &object());
}

void VorbelReviewPrompt::Show(std::function<void(std::int32_t)> validateCallback,
                              std::function<void()> cancelCallback) {
  onValidate = std::move(validateCallback);
  onCancel = std::move(cancelCallback);
  answering_ = true;
  object().SetActive(true);
  StopRoutines();
  dialog::AnimateIn(*this, group, fadeInBounce, fadeInDuration);
}

void VorbelReviewPrompt::Hide() { dialog::AnimateOut(*this, group, fadeOutBounce, fadeOutDuration); }

void VorbelReviewPrompt::Validate() {
  if (!std::exchange(answering_, false)) return;
  if (onValidate) onValidate(rating);
  Hide();
}

void VorbelReviewPrompt::Cancel() {
  if (!std::exchange(answering_, false)) return;
  if (onCancel) onCancel();
  Hide();
}

void VorbelReviewPrompt::Set(std::int32_t value) {
  rating = value;
  for (std::size_t i = 0; i < stars.size(); ++i) {
    zem::Image* image = StarImage(stars[i]);
    if (!image) continue;
    // The index is zero-based and value one-based: value 3 lights indexes 0, 1 and 2. The signed
    // comparison keeps a negative value from turning into a huge unsigned one, so it lights none.
    const bool lit = static_cast<std::int64_t>(i) < value;
    image->color = lit ? starsSelected : starsFaded;
    image->texturePath = lit ? starsSelectedSprite : starsSprite;
  }
  // Guards the index below: for 0 or a value beyond the row there is no tapped star to bounce,
  // though the row is already repainted.
  if (value < 1 || static_cast<std::size_t>(value) > stars.size()) return;
  zem::Button* star = stars[std::size_t(value - 1)];
  // A quick second tap on the same star ends its earlier bounce first, so two bounces do not run
  // on it together.
  star->StopRoutines();
  star->StartRoutine(dialog::Bounce(&star->object(), starsBounce, starsBounceDuration, nullptr));
}

}  // namespace VorbelSDK
