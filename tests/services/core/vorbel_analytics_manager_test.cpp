// Level progress reporting: what each of the five operations hands the analytics SDK.
#include "services/core/vorbel_analytics_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace {

using VorbelSDK::VorbelAnalyticsManager;
using zem::sdk::AnalyticsEvent;
using zem::sdk::ProgressionStatus;
namespace Analytics = zem::sdk::Analytics;

// Used in two roles below: as a score it means no score was given, so FinishLevel(5, kMin) expects
// an empty score, while as a level number it is an ordinary value and expects "-2147483648".
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// One row of the table: the operation to run and the event it must produce. The call is held as a
// function because the rows are built before a test has its engine; it runs only in the test body,
// after SetUp.
struct Case {
  const char* name;
  std::function<void()> call;
  ProgressionStatus status;
  std::string p0;
  std::optional<std::string> p1, p2;
  // Empty and 0 are different expectations: FinishLevel(5, 0) must carry a score of 0,
  // FinishLevel(5) none.
  std::optional<int> score;
};

class ProgressReportingTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    engine = std::make_unique<zem::Engine>();
    // The manager's operations are static and take no engine, so one has to be current before any
    // of them is called.
    current.emplace(*engine);
    zem::sdk::Analytics::UseStandIn(*engine);
  }
  std::unique_ptr<zem::Engine> engine;
  std::optional<zem::Engine::CurrentScope> current;  // ends before the engine
};

TEST_P(ProgressReportingTest, SendsOneProgressionEvent) {
  const Case& c = GetParam();
  c.call();
  const auto events = Analytics::StandIn(*engine)->Events();
  // Stops the test here on a wrong count, since events[0] on an empty list would be undefined
  // behaviour.
  ASSERT_EQ(events.size(), 1u);
  const AnalyticsEvent& e = events[0];
  EXPECT_EQ(e.kind, AnalyticsEvent::Kind::Progression);
  EXPECT_EQ(e.status, c.status);
  EXPECT_EQ(e.p0, c.p0);
  // Compares optionals, so a missing name does not match an empty string.
  EXPECT_EQ(e.p1, c.p1);
  EXPECT_EQ(e.p2, c.p2);
  EXPECT_EQ(e.score, c.score);
}

// The rows cover omitted arguments, and numbers as text: 1234567 must stay "1234567", without
// separators. The closing lambda makes each row's name part of its test name, so names must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, ProgressReportingTest,
    ::testing::Values(Case{"FinishWithoutScore", [] { VorbelAnalyticsManager::FinishLevel(5); },
                           ProgressionStatus::Complete, "5", std::nullopt, std::nullopt, std::nullopt},
                      Case{"FinishWithZeroScore", [] { VorbelAnalyticsManager::FinishLevel(5, 0); },
                           ProgressionStatus::Complete, "5", std::nullopt, std::nullopt, 0},
                      Case{"FinishWithNoScoreValue", [] { VorbelAnalyticsManager::FinishLevel(5, kMin); },
                           ProgressionStatus::Complete, "5", std::nullopt, std::nullopt, std::nullopt},
                      Case{"FailWithScore", [] { VorbelAnalyticsManager::FailLevel(3, 40); }, ProgressionStatus::Fail,
                           "3", std::nullopt, std::nullopt, 40},
                      Case{"FailWithoutScore", [] { VorbelAnalyticsManager::FailLevel(3); }, ProgressionStatus::Fail,
                           "3", std::nullopt, std::nullopt, std::nullopt},
                      Case{"StartZero", [] { VorbelAnalyticsManager::StartLevel(0); }, ProgressionStatus::Start, "0",
                           std::nullopt, std::nullopt, std::nullopt},
                      Case{"StartNegative", [] { VorbelAnalyticsManager::StartLevel(-1); }, ProgressionStatus::Start,
                           "-1", std::nullopt, std::nullopt, std::nullopt},
                      Case{"StartLowest", [] { VorbelAnalyticsManager::StartLevel(kMin); }, ProgressionStatus::Start,
                           "-2147483648", std::nullopt, std::nullopt, std::nullopt},
                      Case{"StartNoGrouping", [] { VorbelAnalyticsManager::StartLevel(1234567); },
                           ProgressionStatus::Start, "1234567", std::nullopt, std::nullopt, std::nullopt},
                      Case{"GenericTwoNames", [] { VorbelAnalyticsManager::GenericProgression("Oskin", "shown"); },
                           ProgressionStatus::Complete, "Oskin", "shown", std::nullopt, std::nullopt},
                      Case{"GenericThreeNames", [] { VorbelAnalyticsManager::GenericProgression("a", "b", "c"); },
                           ProgressionStatus::Complete, "a", "b", "c", std::nullopt},
                      Case{"GenericOneName", [] { VorbelAnalyticsManager::GenericProgression("a"); },
                           ProgressionStatus::Complete, "a", std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(ProgressReportingTest, RepeatedFinishIsNotDeduplicated) {
  VorbelAnalyticsManager::FinishLevel(2);
  VorbelAnalyticsManager::FinishLevel(2);
  EXPECT_EQ(Analytics::StandIn(*engine)->Events().size(), 2u);
}

TEST_F(ProgressReportingTest, CustomTrackingEventIsADesignEvent) {
  VorbelAnalyticsManager::CustomTrackingEvent("coins", 2.5f);
  const auto events = Analytics::StandIn(*engine)->Events();
  ASSERT_EQ(events.size(), 1u);
  // Design events are checked through id and value, not through p0 to p2 and score.
  EXPECT_EQ(events[0].kind, AnalyticsEvent::Kind::Design);
  EXPECT_EQ(events[0].id, "coins");
  EXPECT_FLOAT_EQ(events[0].value, 2.5f);
}

}  // namespace

namespace {

// A static reporting operation with no engine logs one error line naming itself and reports
// nothing, instead of reaching for an SDK that is not there.
TEST(ProgressReportingWithoutEngine, LogsItsErrorAndReportsNothing) {
  // A current engine left by another test would receive the report and hide the error path.
  ASSERT_FALSE(zem::Engine::HasCurrent());
  testing::internal::CaptureStderr();
  VorbelAnalyticsManager::StartLevel(3);
  // Also ends the capture, so output from the engine made below is not counted.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("VorbelAnalyticsManager.StartLevel: no engine"), std::string::npos) << err;
  // Counting newlines proves there is a single line, which the search above cannot.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  zem::Engine engine;  // a new engine afterwards starts with the null implementation
  EXPECT_EQ(Analytics::StandIn(engine), nullptr);
  // An empty list shows that the earlier StartLevel(3) was dropped, not kept for the next engine.
  EXPECT_TRUE(Analytics::UseStandIn(engine).Events().empty());
}

}  // namespace
