// The review flow of the default scene: ratings to the store or to the feedback dialog, the
// store-review stand-in's answers, and the automatic trigger over play days and run time.
#include <gtest/gtest.h>

#include <string>

#include "engine/device/device.hpp"
#include "engine/device/local_clock.hpp"
#include "engine/store/store.hpp"
#include "review_scene.hpp"
#include "sdk/review/desktop_review.hpp"

namespace zem::test {
namespace {

using Context = VorbelSDK::VorbelSessionManager::Context;
using sdk::ReviewErrorCode;

constexpr LocalDateTime kToday{2024, 6, 1, 12, 0, 0};

class ReviewFlow : public ReviewScene {
 protected:
  // A run of the game on play day `day` (stored as the session tracker keeps it), the scene
  // loaded and started. reviewed: a stored "VRM_Reviewed" value, if any.
  void StartRun(int day, std::optional<int> reviewed = std::nullopt) {
    NewEngine();
    Log::SetStderr(false);
    Device::SetDataDirectory(dataDir.string());
    KeyValueStore::OpenDefault((dataDir / "store.sqlite3").string());
    Device::SetLocalClock([] { return kToday; });
    KeyValueStore& store = KeyValueStore::Default();
    store.SetInt("VSM_LastDay", 748);  // 1 June 2024 in days since 15 May 2022: no new play day
    store.SetInt("VSM_DayCount", day);
    store.Delete(VorbelSDK::VorbelReviewsManager::ReviewedKey);
    if (reviewed) store.SetInt(VorbelSDK::VorbelReviewsManager::ReviewedKey, *reviewed);
    ASSERT_TRUE(Load());
    Step(1);
  }
  // Frames of 1/60 s up to `seconds` of run time, or until the review dialog is shown.
  bool OfferedBy(float seconds) {
    return engine->RunUntil([&] { return Shown(reviewPrompt); }, int(seconds * 60));
  }
  void Rate(int stars) {
    reviews->Show();
    Step(30);
    reviewPrompt->stars[std::size_t(stars - 1)]->Click();
    reviewPrompt->validate->Click();
  }
  static bool Reviewed() { return KeyValueStore::Default().Has(VorbelSDK::VorbelReviewsManager::ReviewedKey); }
};

TEST_F(ReviewFlow, ScheduleOfPlayDaysAndRunTime) {
  StartRun(0);
  struct Case {
    int day, start, every;
    float seconds;
    bool offered;
  };
  const Case cases[] = {
      {0, 1, 2, 500, false},
      {1, 1, 2, 119, false},
      {1, 1, 2, 120, true},
      {2, 1, 2, 500, false},
      {3, 1, 2, 120, true},
      {5, 1, 2, 120, true},
      {4, 1, 2, 120, false},
      {1, 1, 1, 120, true},
      {2, 1, 1, 120, true},
      {7, 1, 1, 120, true},
      {0, 1, 1, 120, false},
      {1, 1, 0, 120, true},
      {2, 1, 0, 120, false},
      {3, 1, 0, 120, false},
      {3, 3, 0, 120, true},
      {0, -2147483647 - 1, 2, 120, true},
      {1, -2147483647 - 1, 2, 120, false},
  };
  for (const Case& c : cases) {
    autoReview->startShowingDay = c.start;
    autoReview->showsEveryNDays = c.every;
    autoReview->showsAfterNSeconds = 120;
    Context context{.Session = 1, .Day = c.day, .SessionDuration = c.seconds, .LifetimeDuration = c.seconds};
    EXPECT_EQ(autoReview->ShowPrompt(context), c.offered)
        << "day " << c.day << " start " << c.start << " every " << c.every << " after " << c.seconds << " s";
  }
}

TEST_F(ReviewFlow, TheTriggerOffersTheDialogOnceARunHasLastedLongEnough) {
  StartRun(1);
  EXPECT_TRUE(LogHas("<b>[VorbelSessionManager]</b> Day Count : 1"));
  EXPECT_FALSE(OfferedBy(119));
  EXPECT_GE(engine->clock().unscaledTime, 119.0);
  EXPECT_TRUE(OfferedBy(12));  // the tracker's next pass, at most 10 s later
  EXPECT_GE(engine->clock().unscaledTime, 120.0);
  reviewPrompt->cancel->Click();
  Step(60);
  EXPECT_FALSE(OfferedBy(200));  // at most once per run
}

TEST_F(ReviewFlow, PlayDaysWithTheDefaults) {
  const bool expected[] = {false, true, false, true};
  for (int day = 0; day < 4; ++day) {
    StartRun(day);
    EXPECT_EQ(OfferedBy(140), expected[day]) << "day " << day;
  }
  StartRun(3);  // a second run on day 3
  EXPECT_TRUE(OfferedBy(140));
}

TEST_F(ReviewFlow, AStoredReviewStopsTheTriggerWhateverItsValue) {
  for (int value : {1, 0}) {
    StartRun(3, value);
    EXPECT_FALSE(OfferedBy(140)) << value;
  }
}

TEST_F(ReviewFlow, ARatingAtTheMinimumGoesToTheStore) {
  StartRun(0);
  ASSERT_EQ(reviews->MinimumRating, 4);
  sdk::DesktopReview& store = *sdk::Review::StandIn(*engine);
  Rate(4);
  Step(30);  // the flow is granted after 0.5 s and launched
  EXPECT_EQ(store.requests(), 1);
  EXPECT_EQ(store.launches(), 1);
  EXPECT_FALSE(Reviewed());  // not before the review sheet has closed
  Step(70);
  EXPECT_EQ(KeyValueStore::Default().GetInt(VorbelSDK::VorbelReviewsManager::ReviewedKey, -1), 1);
  EXPECT_FALSE(Shown(feedbackPrompt));
}

TEST_F(ReviewFlow, ARatingBelowTheMinimumOpensTheFeedbackDialog) {
  StartRun(0);
  Rate(3);
  Step(120);
  EXPECT_TRUE(Shown(feedbackPrompt));
  EXPECT_FALSE(Shown(reviewPrompt));
  EXPECT_EQ(sdk::Review::StandIn(*engine)->requests(), 0);
  EXPECT_FALSE(Reviewed());
}

TEST_F(ReviewFlow, StoreFailuresLeaveNothingStored) {
  StartRun(0);
  sdk::DesktopReview& store = *sdk::Review::StandIn(*engine);
  store.SetScript({.requestSeconds = 0.1f, .requestError = ReviewErrorCode::ErrorRequestingFlow});
  Rate(5);
  Step(30);
  EXPECT_TRUE(LogHas("REVIEW PROMPT: ErrorRequestingFlow"));
  EXPECT_EQ(store.launches(), 0);

  store.SetScript({.requestSeconds = 0.1f, .launchSeconds = 0.2f, .launchSucceeds = false});
  Step(60);
  Rate(5);
  Step(60);
  EXPECT_EQ(store.launches(), 1);
  EXPECT_FALSE(Reviewed());
  EXPECT_EQ(LogCount("REVIEW PROMPT: ErrorRequestingFlow"), 1);  // a failed launch is silent
}

}  // namespace
}  // namespace zem::test
