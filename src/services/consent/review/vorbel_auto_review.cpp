/*
 * Ties the review dialog to the play-day schedule. OnStart registers ShowPrompt with the session
 * tracker, so the tracker's instance must exist by then; later passes call back with the day and
 * the session length, and the return value tells whether the offer was made.
 */
#include "services/consent/review/vorbel_auto_review.hpp"

#include <string>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"

namespace VorbelSDK {

void VorbelAutoReview::Describe(zem::data::TypeBuilder<VorbelAutoReview>& t) {
  t.Field("startShowingDay", &VorbelAutoReview::startShowingDay)
      .Field("showsEveryNDays", &VorbelAutoReview::showsEveryNDays)
      .Field("showsAfterNSeconds", &VorbelAutoReview::showsAfterNSeconds);
}

void VorbelAutoReview::OnStart() {
  if (zem::KeyValueStore::Default().Has(VorbelReviewsManager::ReviewedKey)) {
    zem::Log::Info("VorbelAutoReview: the player has reviewed the game; no automatic review", &object());
    return;
  }
  if (VorbelSessionManager* tracker = VorbelSessionManager::Instance()) {
    tracker->AddEvent(VorbelSessionManager::Event::Of<&VorbelAutoReview::ShowPrompt>(this));
    zem::Log::Info("VorbelAutoReview: registered with the session tracker (from play day " +
                       std::to_string(startShowingDay) + ", every " + std::to_string(showsEveryNDays) +
                       " days, after " + std::to_string(int(showsAfterNSeconds)) + " s)",
                   &object());
  } else {
    zem::Log::Info("VorbelAutoReview: no session tracker; no automatic review", &object());
  }
}

bool VorbelAutoReview::ShowPrompt(VorbelSessionManager::Context context) {
  if (context.Day < startShowingDay) return false;
  // In 64 bits: a far-off start day must not overflow the difference.
  const std::int64_t d = std::int64_t(context.Day) - std::int64_t(startShowingDay);
  // With start day 1 and a period of 2, days 1, 3 and 5 give d = 0, 2 and 4 and pass, day 2 does
  // not. The period is tested against 0 first, since a remainder by zero is undefined.
  if (showsEveryNDays != 0 ? d % showsEveryNDays != 0 : d != 0) return false;
  // Written as a negated comparison so that a NaN on either side counts as not yet.
  if (!(context.SessionDuration >= showsAfterNSeconds)) return false;
  VorbelReviewsManager* reviews = VorbelReviewsManager::Instance();
  // Without a manager nothing was offered, so false keeps the request open for a later pass.
  if (!reviews) return false;
  reviews->Show();
  return true;
}

}  // namespace VorbelSDK
