#pragma once
// VorbelReviewsManager: asks the player for a star rating and sends a satisfied one to the
// store's in-app review, an unsatisfied one to the feedback form. A publisher service
// (Singleton); its review dialog (VorbelReviewPrompt) is a child of its object, found at
// creation among the children, inactive ones included.
//
// Show() shows the dialog. A rating of at least MinimumRating requests a review flow from the
// store-review SDK (sdk/review); when it is granted the flow is launched and polled every
// frame, and a successful one stores 1 under "VRM_Reviewed" (not flushed: every Set is
// durable). A request that fails writes "REVIEW PROMPT: <error code>" at error level; a failed
// launch leaves no trace. A lower rating shows the feedback dialog (VorbelFeedbackManager).
// A cancelled dialog does nothing. Writes plain engine log lines. Main thread only.
//
// Its settings file (SettingsFile, the feedback settings) also holds the store-review
// stand-in's script ("reviewStandIn"), which the session that builds the stand-in reads; the
// manager sees only the review SDK's interface.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/routine.hpp"
#include "services/core/singleton.hpp"

namespace zem::sdk {
class ReviewFlowRequest;
class ReviewLaunchOperation;
}  // namespace zem::sdk

namespace VorbelSDK {

class VorbelReviewPrompt;

class VorbelReviewsManager : public Singleton<VorbelReviewsManager> {
 public:
  ZEM_COMPONENT(VorbelReviewsManager);
  static void Describe(zem::data::TypeBuilder<VorbelReviewsManager>& t);

  static constexpr const char* ReviewedKey = "VRM_Reviewed";
  // Scene field: the lowest rating that goes to the store (0 sends every rating there).
  std::int32_t MinimumRating = 0;
  // Scene field: the settings file with the stand-in's script (relative to the scene); "" = none.
  std::string SettingsFile;

  void Show();

  // The dialog found at creation (nullptr when there is none, with an error line).
  VorbelReviewPrompt* Prompt() const { return prompt; }

 protected:
  void OnAwake() override;

 private:
  void OnReview(std::int32_t rating);
  void OnCancel();
  void OpenGooglePrompt();
  zem::Routine WaitForRequest(std::shared_ptr<zem::sdk::ReviewFlowRequest> request);
  zem::Routine WaitForReview(std::shared_ptr<zem::sdk::ReviewLaunchOperation> operation);

  VorbelReviewPrompt* prompt = nullptr;
};

}  // namespace VorbelSDK
