/*
 * Routes a star rating either to the feedback dialog or through a two-stage store review. OnReview
 * picks the branch; on the store side OpenGooglePrompt starts WaitForRequest, which starts
 * WaitForReview once the request has delivered its info. Each stage is a routine that checks its
 * operation once a frame, so the game keeps running while the SDK works.
 */
#include "services/consent/review/vorbel_reviews_manager.hpp"

#include <utility>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "sdk/review/review_sdk.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"

namespace VorbelSDK {

void VorbelReviewsManager::Describe(zem::data::TypeBuilder<VorbelReviewsManager>& t) {
  DescribeBase(t);
  t.Field("MinimumRating", &VorbelReviewsManager::MinimumRating)
      .Field("SettingsFile", &VorbelReviewsManager::SettingsFile, zem::data::AssetPath);
}

void VorbelReviewsManager::OnAwake() {
  prompt = object().GetComponentInChildren<VorbelReviewPrompt>(true);
  if (!prompt) zem::Log::Error("VorbelReviewsManager: no VorbelReviewPrompt among its children", &object());
  // The review stand-in's script (reviewStandIn of SettingsFile) is the session's: it builds the
  // stand-in with it before the scene loads.
}

void VorbelReviewsManager::Show() {
  if (!prompt) {
    zem::Log::Error("VorbelReviewsManager.Show: there is no review dialog", &object());
    return;
  }
  prompt->Show([this](std::int32_t rating) { OnReview(rating); }, [this] { OnCancel(); });
}

void VorbelReviewsManager::OnReview(std::int32_t rating) {
  // With MinimumRating 4, a 3 goes to feedback and a 4 to the store; a player who validates
  // without ever tapping a star counts as 0.
  if (rating < MinimumRating) {
    if (VorbelFeedbackManager* feedback = VorbelFeedbackManager::Instance()) feedback->Show();
    return;
  }
  OpenGooglePrompt();
}

void VorbelReviewsManager::OnCancel() {}

void VorbelReviewsManager::OpenGooglePrompt() {
  // This client is destroyed when the function returns; the routine keeps the request alive
  // through its own shared_ptr.
  std::unique_ptr<zem::sdk::ReviewClient> client = zem::sdk::Review::Of(engine()).CreateClient();
  StartRoutine(WaitForRequest(client->RequestReviewFlow()));
}

zem::Routine VorbelReviewsManager::WaitForRequest(std::shared_ptr<zem::sdk::ReviewFlowRequest> request) {
  while (!request->IsDone()) co_await zem::NextFrame();
  // A request that ends without an error but also without info stops here too, so the info
  // dereferenced below is present.
  if (request->Error() != zem::sdk::ReviewErrorCode::NoError || !request->Info()) {
    zem::Log::Error(std::string("REVIEW PROMPT: ") + zem::sdk::ReviewErrorCodeName(request->Error()));
    co_return;
  }
  std::unique_ptr<zem::sdk::ReviewClient> client = zem::sdk::Review::Of(engine()).CreateClient();
  StartRoutine(WaitForReview(client->LaunchReviewFlow(*request->Info())));
}

zem::Routine VorbelReviewsManager::WaitForReview(std::shared_ptr<zem::sdk::ReviewLaunchOperation> operation) {
  while (!operation->IsDone()) co_await zem::NextFrame();
  if (operation->IsSuccessful()) zem::KeyValueStore::Default().SetInt(ReviewedKey, 1);
}

}  // namespace VorbelSDK
