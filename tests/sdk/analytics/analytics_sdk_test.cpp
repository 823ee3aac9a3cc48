// The analytics stand-in: events in memory and as JSON lines, submission on and off, callers
// on several threads at once, and a file that cannot be written.
#include "sdk/analytics/analytics_sdk.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/core/timeline.hpp"
#include "support/scene_test.hpp"

namespace zem::sdk {
namespace {

class AnalyticsStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderr(false);
    dir = test::TempDir("analytics");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::vector<nlohmann::json> Lines(const std::filesystem::path& file) const {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  Engine engine;  // for the log
  Engine::CurrentScope current{engine};
  DesktopAnalytics analytics;
  std::filesystem::path dir;
};

TEST_F(AnalyticsStandInTest, EventsAreKeptAndAppendedAsJsonLines) {
  const auto file = dir / "analytics.jsonl";
  analytics.SetOutputFile(file.string());
  analytics.AddProgressionEvent(ProgressionStatus::Start, "1", std::nullopt, std::nullopt, std::nullopt);
  analytics.AddProgressionEvent(ProgressionStatus::Fail, "Oskin", std::string("x"), std::nullopt, 7);
  analytics.AddDesignEvent("coins", 3);
  // Opening the same file again must neither empty it nor touch the events in memory: three
  // entries before and one after make four in both places.
  analytics.SetOutputFile(file.string());  // reopening appends
  analytics.AddProgressionEvent(ProgressionStatus::Complete, "1", std::nullopt, std::nullopt, std::nullopt);

  EXPECT_EQ(analytics.Events().size(), 4u);
  const auto lines = Lines(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["status"], "Start");
  EXPECT_EQ(lines[0]["p0"], "1");
  // Values that were not given are written as null instead of being left out. The lines are const
  // here, and operator[] on a const object requires the key to exist.
  EXPECT_TRUE(lines[0]["p1"].is_null());
  EXPECT_TRUE(lines[0]["score"].is_null());
  EXPECT_EQ(lines[1]["status"], "Fail");
  EXPECT_EQ(lines[1]["p1"], "x");
  EXPECT_EQ(lines[1]["score"], 7);
  EXPECT_EQ(lines[2]["kind"], "design");
  EXPECT_EQ(lines[2]["id"], "coins");
  EXPECT_EQ(lines[3]["status"], "Complete");
}

TEST_F(AnalyticsStandInTest, EventsSentWhileSubmissionIsOffAreDropped) {
  const auto file = dir / "analytics.jsonl";
  analytics.SetOutputFile(file.string());
  // The file is already open, so it is the switch alone that keeps these events out of it.
  analytics.SetEnabledEventSubmission(false);
  EXPECT_FALSE(analytics.EventSubmissionEnabled());
  analytics.AddProgressionEvent(ProgressionStatus::Start, "1", std::nullopt, std::nullopt, std::nullopt);
  analytics.AddDesignEvent("coins", 1);
  analytics.SetEnabledEventSubmission(true);
  analytics.AddProgressionEvent(ProgressionStatus::Start, "2", std::nullopt, std::nullopt, std::nullopt);
  // Turning submission on again does not bring back what was sent meanwhile. Of three events only
  // the last is kept, in memory and in the file.
  ASSERT_EQ(analytics.Events().size(), 1u);
  EXPECT_EQ(analytics.Events()[0].p0, "2");
  EXPECT_EQ(Lines(file).size(), 1u);
}

// What a listener (the timeline, the event shipper) sees: each recorded event with its line,
// nothing while submission is off; and the switch itself on the timeline as a consent line.
TEST_F(AnalyticsStandInTest, TheListenerSeesWhatIsRecordedAndTheTimelineTheSwitch) {
  // Capturing starts before the switch is first used, so that both of its lines are caught.
  Timeline::Capture(engine);
  std::vector<std::string> heard;
  analytics.SetEventListener([&](const AnalyticsEvent& e, const std::string& json) {
    // Joins a field of the event with one from its JSON text, which shows that both describe the
    // same event: "1 Start".
    heard.push_back(e.p0 + " " + nlohmann::json::parse(json)["status"].get<std::string>());
  });
  analytics.AddProgressionEvent(ProgressionStatus::Start, "1", std::nullopt, std::nullopt, std::nullopt);
  analytics.SetEnabledEventSubmission(false);
  analytics.AddProgressionEvent(ProgressionStatus::Start, "2", std::nullopt, std::nullopt, std::nullopt);
  analytics.SetEnabledEventSubmission(true);
  analytics.AddProgressionEvent(ProgressionStatus::Complete, "3", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(heard, (std::vector<std::string>{"1 Start", "3 Complete"}));
  std::vector<std::string> consent;
  // Other kinds of lines may be on the timeline too, so only the consent lines are compared; the
  // two switches give one each.
  for (const std::string& line : Timeline::Lines(engine))
    if (auto j = nlohmann::json::parse(line); j["kind"] == "consent") consent.push_back(j["text"]);
  EXPECT_EQ(consent, (std::vector<std::string>{"analytics event submission off", "analytics event submission on"}));
}

TEST_F(AnalyticsStandInTest, CallersOnSeveralThreadsLoseNoEventAndNoLine) {
  const auto file = dir / "analytics.jsonl";
  analytics.SetOutputFile(file.string());
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  // Each thread has its own number by copy, since t changes while the threads run.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i)
        analytics.AddProgressionEvent(ProgressionStatus::Complete, "Oskin", std::to_string(t), std::nullopt,
                                      std::nullopt);
    });
  // All threads must have ended before the counts are read: 4 times 200 makes 800 events and as
  // many lines.
  for (auto& th : threads) th.join();
  EXPECT_EQ(analytics.Events().size(), std::size_t(kThreads * kEach));
  EXPECT_EQ(Lines(file).size(), std::size_t(kThreads * kEach));  // every line parses whole
}

TEST_F(AnalyticsStandInTest, UnwritableFileIsReportedAndEventsStayInMemory) {
  // The parent directory does not exist and is not created, so the file cannot be opened. The call
  // itself still returns normally.
  analytics.SetOutputFile((dir / "no-such-dir" / "analytics.jsonl").string());
  analytics.AddDesignEvent("coins", 1);
  EXPECT_EQ(analytics.Events().size(), 1u);
  bool said = false;
  // Looks for an error line anywhere in the capture, as its position and exact wording are not
  // fixed.
  for (const auto& line : Log::Captured())
    said |= line.level == LogLevel::Error && line.text.find("analytics") != std::string::npos;
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace zem::sdk
