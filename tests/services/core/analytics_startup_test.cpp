// The analytics manager's start-up: the SDK started at creation, the ready event once per
// component when the configuration text is long enough, the updated event, reads by key, and
// the unsubscription at destroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "scene_test.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/core/vorbel_analytics_manager.hpp"

namespace zem::test {
namespace {

using VorbelSDK::VorbelAnalyticsManager;

// Subscribes to the ready event from its own creation hook, like a service created after
// the manager in the same scene.
class LateSubscriber : public Component {
 public:
  int heard = 0;
  void OnCreate() override {
    VorbelAnalyticsManager::OnRemoteConfigsReady.Subscribe([this] { ++heard; });
  }
};

class AnalyticsStartupTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    sdk = &sdk::Analytics::UseStandIn(*engine);
    VorbelAnalyticsManager::OnRemoteConfigsReady.Subscribe([this] { trace.push_back("ready"); });
    VorbelAnalyticsManager::OnRemoteConfigsUpdated.Subscribe([this] { trace.push_back("updated"); });
  }
  VorbelAnalyticsManager& AddManager(const std::string& name = "analytics") {
    return engine->CreateObject(name).AddComponent<VorbelAnalyticsManager>();
  }
  int Count(const std::string& what) const { return int(std::count(trace.begin(), trace.end(), what)); }

  sdk::DesktopAnalytics* sdk = nullptr;
  std::vector<std::string> trace;
};

TEST_F(AnalyticsStartupTest, CreationStartsTheSdkAndWaitsForContentOfThreeCharacters) {
  VorbelAnalyticsManager& m = AddManager();
  EXPECT_TRUE(sdk->IsInitialized());
  EXPECT_TRUE(m.readyCallback);

  ASSERT_TRUE(sdk->SetRemoteConfigContent("{}"));  // ready as far as the SDK goes, but 2 characters
  Step(30);
  EXPECT_TRUE(VorbelAnalyticsManager::IsRemoteConfigsReady());
  EXPECT_EQ(Count("ready"), 0);
  EXPECT_TRUE(m.readyCallback);

  ASSERT_TRUE(sdk->SetRemoteConfigContent(R"({"a":""})"));
  EXPECT_EQ(Count("ready"), 0);  // seen by the next step of the routine
  Step();
  EXPECT_EQ(Count("ready"), 1);
  EXPECT_FALSE(m.readyCallback);
  sdk->SetRemoteConfigContent(R"({"a":"b"})");
  Step(30);
  EXPECT_EQ(Count("ready"), 1);  // no way back to waiting
  EXPECT_EQ(engine->RunningRoutines(), 0u);
}

TEST_F(AnalyticsStartupTest, ContentPresentAtCreationRaisesReadyInsideCreation) {
  ASSERT_TRUE(sdk->SetRemoteConfigContent(R"({"ads":"ads"})"));
  AddManager();
  EXPECT_EQ(Count("ready"), 1);  // before any frame
  auto& late = engine->CreateObject("late").AddComponent<LateSubscriber>();
  Step(10);
  EXPECT_EQ(late.heard, 0);  // subscribed after the raise: not replayed

  AddManager("second");  // another manager raises it once more, for the subscribers of now
  EXPECT_EQ(Count("ready"), 2);
  EXPECT_EQ(late.heard, 1);
}

TEST_F(AnalyticsStartupTest, UpdateBeforeReadyRaisesOnlyTheUpdatedEvent) {
  AddManager();
  sdk->RaiseRemoteConfigsUpdated();
  Step(3);
  EXPECT_EQ(trace, std::vector<std::string>{"updated"});
  sdk->SetRemoteConfigContent(R"({"ads":"oskin"})");  // arrives with its own update
  Step();
  EXPECT_EQ(trace, (std::vector<std::string>{"updated", "updated", "ready"}));
}

TEST_F(AnalyticsStartupTest, TwoManagersInOneSceneEachRaiseReadyOnce) {
  AddManager("a");
  AddManager("b");
  Step(5);
  sdk->SetRemoteConfigContent(R"({"ads":"ads"})");
  Step(5);
  EXPECT_EQ(Count("ready"), 2);
  EXPECT_EQ(Count("updated"), 2);  // each manager relays the SDK's notification
}

TEST_F(AnalyticsStartupTest, ValuesByKeyKeepAbsentApartFromEmpty) {
  sdk->SetRemoteConfigContent(R"({"ads":"adsoskin","blank":""})");
  EXPECT_EQ(VorbelAnalyticsManager::GetRemoteConfigsValueAsString("ads"), "adsoskin");
  EXPECT_EQ(VorbelAnalyticsManager::GetRemoteConfigsValueAsString("blank"), std::optional<std::string>(""));
  EXPECT_EQ(VorbelAnalyticsManager::GetRemoteConfigsValueAsString("missing"), std::nullopt);
  EXPECT_EQ(VorbelAnalyticsManager::GetRemoteConfigsContentAsString(), R"({"ads":"adsoskin","blank":""})");
}

TEST_F(AnalyticsStartupTest, DestroyedManagerNoLongerRelaysUpdates) {
  VorbelAnalyticsManager& m = AddManager();
  EXPECT_EQ(sdk->RemoteConfigsUpdated().Count(), 1u);
  m.object().Destroy();
  Step();
  EXPECT_EQ(sdk->RemoteConfigsUpdated().Count(), 0u);
  sdk->RaiseRemoteConfigsUpdated();
  sdk->SetRemoteConfigContent(R"({"ads":"ads"})");
  Step(3);
  EXPECT_TRUE(trace.empty());
}

TEST_F(AnalyticsStartupTest, EveryTrackingAnswerStartsTheSdk) {
  using Answer = void (VorbelAnalyticsManager::*)();
  const Answer answers[] = {&VorbelAnalyticsManager::TrackingNotDetermined, &VorbelAnalyticsManager::TrackingRestricted,
                            &VorbelAnalyticsManager::TrackingDenied, &VorbelAnalyticsManager::TrackingAuthorized};
  VorbelAnalyticsManager& m = AddManager();
  for (Answer answer : answers) {
    sdk::Analytics::Use(*engine, std::make_unique<sdk::DesktopAnalytics>());
    ASSERT_FALSE(sdk::Analytics::StandIn(*engine)->IsInitialized());
    (m.*answer)();
    EXPECT_TRUE(sdk::Analytics::StandIn(*engine)->IsInitialized());
  }
}

TEST_F(AnalyticsStartupTest, ReadyFollowsTheConfiguredDelay) {
  const auto file = dataDir / "rc.json";
  std::ofstream(file) << R"({"ads": "ads"})";
  sdk::RemoteConfigSource source;
  source.file = file.string();
  source.readyDelaySeconds = 2.0f;
  sdk->SetRemoteConfigSource(source);
  AddManager();
  Step(115);  // 1.92 s
  EXPECT_EQ(Count("ready"), 0);
  Step(10);
  EXPECT_EQ(trace, (std::vector<std::string>{"updated", "ready"}));
}

}  // namespace
}  // namespace zem::test
