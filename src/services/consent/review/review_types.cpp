/*
 * Hands the five review and feedback component types to the scene registry by template argument
 * alone, so a further component of this group needs its header included above and a Register line
 * below.
 */
#include "services/consent/review/review_types.hpp"

#include "engine/data/registry.hpp"
#include "services/consent/review/vorbel_auto_review.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"

void RegisterReviewTypes(zem::data::Registry& registry) {
  registry.Register<VorbelSDK::VorbelReviewPrompt>();
  registry.Register<VorbelSDK::VorbelFeedbackPrompt>();
  registry.Register<VorbelSDK::VorbelReviewsManager>();
  registry.Register<VorbelSDK::VorbelFeedbackManager>();
  registry.Register<VorbelSDK::VorbelAutoReview>();
}
