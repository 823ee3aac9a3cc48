#pragma once
// VorbelAutoReview: offers the review dialog on a schedule of play days. A plain scene
// component. At its start, unless "VRM_Reviewed" is stored (whatever its value), it registers
// ShowPrompt with the session tracker (VorbelSessionManager), which asks it once per pass.
//
// ShowPrompt offers the dialog (VorbelReviewsManager::Show) and returns true, so that it is
// asked no more this run, when the play day is startShowingDay or a multiple of
// showsEveryNDays after it (a period of 0: the start day only) and the run has lasted
// showsAfterNSeconds of real time; otherwise it returns false and is asked again. Main thread
// only.
#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"
#include "services/core/vorbel_session_manager.hpp"

namespace VorbelSDK {

class VorbelAutoReview : public zem::Component {
 public:
  ZEM_COMPONENT(VorbelAutoReview);
  static void Describe(zem::data::TypeBuilder<VorbelAutoReview>& t);

  std::int32_t startShowingDay = 1;
  std::int32_t showsEveryNDays = 2;
  float showsAfterNSeconds = 120;

  // The session tracker's callback: true when the dialog was offered.
  bool ShowPrompt(VorbelSessionManager::Context context);

 private:
  void OnStart() override;
};

}  // namespace VorbelSDK
