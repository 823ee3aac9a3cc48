// The overlay manager against the fake plug-in: the five steps of Initialize from scene
// settings, twice, from an action list; events becoming progressions from the plug-in's
// threads; a failing launch that is not the manager's concern.
#include "services/overlay/vorbel_oskin_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include "engine/core/action_list.hpp"
#include "engine/data/scene_loader.hpp"
#include "overlay_test.hpp"

namespace zem::test {
namespace {

using VorbelSDK::OverlaySide;
using VorbelSDK::VorbelOskinManager;

// Raises an action list of the scene's (as the A/B test's variations do).
class Trigger : public Component {
 public:
  ZEM_COMPONENT(Trigger);
  // Ties the scene key "actions" to the field, so that the scene text in Load can fill the list.
  static void Describe(data::TypeBuilder<Trigger>& t) { t.Field("actions", &Trigger::actions); }
  ActionList actions;
};

class OskinManagerTest : public OverlayTest {
 protected:
  // Trigger has to be registered before Load runs, because the scene names it by type.
  void SetUp() override {
    OverlayTest::SetUp();
    data::Registry::Global().Register<Trigger>();
  }
  // The extra fields are pasted right after the type, so they must be empty or begin with a comma,
  // as in , "overlayPadding": 33. With initializeByDefault set, Initialize has already run when
  // this returns. The result is null if the scene did not load, and the engine owns the component.
  VorbelOskinManager* Load(const std::string& managerFields) {
    const std::string scene = R"({"objects": [
        {"name": "VorbelOskin", "components": [{"type": "VorbelOskinManager")" +
                              managerFields + R"(}]},
        {"name": "AB", "components": [{"type": "Trigger", "actions": [
            {"target": "VorbelOskin:VorbelOskinManager", "method": "Initialize"}]}]}]})";
    const data::LoadResult r = data::LoadSceneText(*engine, scene, "overlay.json");
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? engine->Find("VorbelOskin")->GetComponent<VorbelOskinManager>() : nullptr;
  }
  int ErrorLines() {
    int n = 0;
    for (const LogLine& l : Log::Captured()) n += l.level == LogLevel::Error;
    return n;
  }
};

TEST_F(OskinManagerTest, InitializeByDefaultRunsTheFiveSteps) {
  struct Case {
    std::string fields;
    std::string calls;
  };
  // The first row leaves side and padding to their defaults, left and 80; the second sets both, so
  // the values must come from the scene.
  const std::vector<Case> cases = {
      {R"(, "initializeByDefault": true)",
       "setOverlaySide(activity,left);setOverlayTopPadding(activity,80);subscribeToEvents;launch"},
      {R"(, "initializeByDefault": true, "overlaySide": "right", "overlayPadding": 120)",
       "setOverlaySide(activity,right);setOverlayTopPadding(activity,120);subscribeToEvents;launch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Clears the calls of the previous row, as the whole record is compared below.
    Fake("reset");
    VorbelOskinManager* manager = Load(c.fields);
    ASSERT_TRUE(manager);
    // One string checks order as well as content: side, padding, subscription, and launch last.
    // These are four of the five steps; the fifth makes no plug-in call and shows as
    // surviveSceneLoads on the next line.
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_TRUE(manager->object().surviveSceneLoads());
    EXPECT_EQ(ErrorLines(), 0);
    // Both objects must go before the next row loads the same names, or Find could return the old
    // ones. The manager pointer is dead from here on.
    engine->DestroyImmediate(manager->object());
    engine->DestroyImmediate(*engine->Find("AB"));
  }
}

TEST_F(OskinManagerTest, WithoutInitializeByDefaultNothingHappensUntilItIsCalled) {
  VorbelOskinManager* manager = Load("");
  ASSERT_TRUE(manager);
  // No fields were given, so these three are the component's own defaults.
  EXPECT_EQ(manager->overlaySide, OverlaySide::left);
  EXPECT_EQ(manager->overlayPadding, 80);
  EXPECT_FALSE(manager->initializeByDefault);
  EXPECT_EQ(Calls(), "");
  EXPECT_FALSE(manager->object().surviveSceneLoads());

  // The way the A/B test starts it: a scene-set action list.
  engine->Find("AB")->GetComponent<Trigger>()->actions.Raise();
  EXPECT_EQ(Calls(), "setOverlaySide(activity,left);setOverlayTopPadding(activity,80);subscribeToEvents;launch");
  EXPECT_TRUE(manager->object().surviveSceneLoads());
}

TEST_F(OskinManagerTest, InitializeTwiceSubscribesAndLaunchesTwice) {
  VorbelOskinManager* manager = Load(R"(, "overlaySide": "right", "overlayPadding": 33)");
  ASSERT_TRUE(manager);
  manager->Initialize();
  manager->Initialize();
  const std::string once = "setOverlaySide(activity,right);setOverlayTopPadding(activity,33);subscribeToEvents;launch";
  EXPECT_EQ(Calls(), once + ";" + once);
  EXPECT_EQ(FakeCount("distinctSubscribers"), 2);
  EXPECT_EQ(FakeCount("launchCount"), 2);
  // This plug-in keeps every listener, so each event arrives once per subscription.
  EXPECT_EQ(FakeText("report", {"shown"}), "");
  Step();
  EXPECT_EQ(analytics().Events().size(), 2u);
}

TEST_F(OskinManagerTest, AnEventBecomesOneCompleteProgression) {
  VorbelOskinManager* manager = Load("");
  ASSERT_TRUE(manager);
  manager->Initialize();
  analytics().ClearEvents();
  EXPECT_EQ(FakeText("report", {"overlay_opened"}), "");
  EXPECT_TRUE(analytics().Events().empty());  // queued on the plug-in's thread
  Step();                                     // and handed over on the main thread
  const auto events = analytics().Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, sdk::AnalyticsEvent::Kind::Progression);
  EXPECT_EQ(events[0].status, sdk::ProgressionStatus::Complete);
  EXPECT_EQ(events[0].p0, "Oskin");
  EXPECT_EQ(events[0].p1, std::optional<std::string>("overlay_opened"));
  EXPECT_EQ(events[0].p2, std::nullopt);
  EXPECT_EQ(events[0].score, std::nullopt);
}

TEST_F(OskinManagerTest, EventsFromManyPluginThreadsAtOnce) {
  VorbelOskinManager* manager = Load("");
  ASSERT_TRUE(manager);
  manager->Initialize();
  analytics().ClearEvents();
  EXPECT_EQ(FakeText("reportFromThreads", {"tick", std::int32_t(8)}), "");
  Step();
  const auto events = analytics().Events();
  ASSERT_EQ(events.size(), 8u);
  for (const auto& e : events) EXPECT_EQ(e.p1, std::optional<std::string>("tick"));
}

// Systems that a frame may add while the plug-in reports (the first screenshot adds one).
template <int N>
class AddedSystem : public EngineSystem {
 public:
  int Order() const override { return 2000 + N; }
};

template <class Step, int... N>
void AddSystemsFrameByFrame(Engine& engine, Step step, std::integer_sequence<int, N...>) {
  ((engine.AddSystem<AddedSystem<N>>(), step()), ...);
}

// The analytics stand-in, noting events that reach it off the main thread.
class ThreadNotingAnalytics : public sdk::DesktopAnalytics {
 public:
  void AddProgressionEvent(sdk::ProgressionStatus status, const std::string& p0, const std::optional<std::string>& p1,
                           const std::optional<std::string>& p2, std::optional<int> score) override {
    if (std::this_thread::get_id() != main) ++offMain;
    DesktopAnalytics::AddProgressionEvent(status, p0, p1, p2, score);
  }
  const std::thread::id main = std::this_thread::get_id();
  std::atomic<int> offMain{0};
};

// Run under ThreadSanitizer: the plug-in's threads report while the main thread adds systems
// and runs frames. Only the main thread touches the engine; every event arrives once.
TEST_F(OskinManagerTest, EventsFromPluginThreadsWhileTheMainThreadAddsSystems) {
  auto noting = std::make_unique<ThreadNotingAnalytics>();
  ThreadNotingAnalytics& noted = *noting;
  sdk::Analytics::Use(*engine, std::move(noting));
  VorbelOskinManager* manager = Load("");
  ASSERT_TRUE(manager);
  manager->Initialize();
  constexpr int kRounds = 20, kThreads = 4;
  std::atomic<bool> failed{false};
  std::thread plugin([&] {
    for (int i = 0; i < kRounds; ++i)
      if (std::get<std::string>(java->CallStatic("zem.test.overlay.FakeOverlay", "reportFromThreads",
                                                 {"tick", std::int32_t(kThreads)})) != "")
        failed = true;
  });
  AddSystemsFrameByFrame(
      *engine, [this] { Step(); }, std::make_integer_sequence<int, 64>());
  plugin.join();
  Step();
  EXPECT_FALSE(failed);
  EXPECT_EQ(noted.Events().size(), std::size_t(kRounds * kThreads));
  EXPECT_EQ(noted.offMain, 0);
}

TEST_F(OskinManagerTest, AFailedOrUnansweredLaunchIsNotTheManagersConcern) {
  Fake("failLaunches", {true});
  // Launches are set to fail before the load, so the first one fails inside the manager's own
  // start.
  VorbelOskinManager* manager = Load(R"(, "initializeByDefault": true)");
  ASSERT_TRUE(manager);
  // The second launch is accepted but gets no answer, which leaves it to the time limit.
  Fake("failLaunches", {false});
  manager->Initialize();
  timer->Advance(std::chrono::seconds(10));  // the second launch runs out
  // Gives the engine a frame after the limit, so that a late reaction would show up in the checks
  // below.
  Step();
  EXPECT_EQ(Calls(),
            "setOverlaySide(activity,left);setOverlayTopPadding(activity,80);subscribeToEvents;launch;"
            "setOverlaySide(activity,left);setOverlayTopPadding(activity,80);subscribeToEvents;launch");
  EXPECT_EQ(ErrorLines(), 0);
  EXPECT_TRUE(manager->object().surviveSceneLoads());
}

}  // namespace
}  // namespace zem::test
