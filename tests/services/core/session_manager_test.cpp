// The session tracker over several runs of the application on one data directory, with a
// fake local clock: session and play-day counting, the evaluation passes, and the lifetime
// total written by an orderly quit only.
#include "services/core/vorbel_session_manager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/device/device.hpp"
#include "engine/device/local_clock.hpp"
#include "engine/store/store.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using VorbelSDK::VorbelSessionManager;
using Context = VorbelSessionManager::Context;
using Event = VorbelSessionManager::Event;

constexpr float kFrame = 1.0f / 60;

class SessionTest : public SceneTest {
 protected:
  // One run of the application at the given local time: a new engine on the same data
  // directory, the tracker created and started (one frame).
  VorbelSessionManager& StartRun(LocalDateTime at) {
    NewEngine();
    Log::SetStderr(false);
    Device::SetDataDirectory(dataDir.string());
    now = at;
    Device::SetLocalClock([this] { return now; });
    tracker = &engine->CreateObject("Session").AddComponent<VorbelSessionManager>();
    beforeStart();
    Step(1, kFrame);
    return *tracker;
  }
  // Reads a value of the store as it is now (the store of the current run).
  static int Int(const char* key) { return KeyValueStore::Default().GetInt(key); }
  static bool Has(const char* key) { return KeyValueStore::Default().Has(key); }
  std::vector<std::string> ServiceLines() const {
    std::vector<std::string> out;
    for (const std::string& t : Log::CapturedTexts())
      if (t.rfind("<b>[VorbelSessionManager]</b> ", 0) == 0) out.push_back(t);
    return out;
  }

  LocalDateTime now;
  VorbelSessionManager* tracker = nullptr;
  std::function<void()> beforeStart = [] {};
};

TEST_F(SessionTest, FirstRunCountsOneSessionAndDayZero) {
  StartRun({2024, 6, 1, 12, 0, 0});
  EXPECT_EQ(Int("VSM_SessionCount"), 1);
  EXPECT_EQ(Int("VSM_DayCount"), 0);
  EXPECT_EQ(Int("VSM_LastDay"), 748);  // days since 15 May 2022
  EXPECT_TRUE(Has("VSM_DayCount")) << "the first run stores its day count of 0";
  EXPECT_FALSE(Has("VSM_LifetimeDuration"));
  EXPECT_EQ(ServiceLines(), (std::vector<std::string>{"<b>[VorbelSessionManager]</b> Session Count : 1",
                                                      "<b>[VorbelSessionManager]</b> Day Count : 0"}));
}

// Runs at these local times, in order, and the session and day counts each one reports.
struct RunsCase {
  const char* name;
  std::vector<LocalDateTime> runs;
  std::vector<int> days;
};

class SessionDaysTest : public SessionTest, public ::testing::WithParamInterface<RunsCase> {};

TEST_P(SessionDaysTest, CountsPlayDaysNotCalendarDays) {
  const RunsCase& c = GetParam();
  for (std::size_t i = 0; i < c.runs.size(); ++i) {
    StartRun(c.runs[i]);
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(ServiceLines(),
              (std::vector<std::string>{"<b>[VorbelSessionManager]</b> Session Count : " + n,
                                        "<b>[VorbelSessionManager]</b> Day Count : " + std::to_string(c.days[i])}))
        << "run " << n;
    EXPECT_EQ(Int("VSM_DayCount"), c.days[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SessionDaysTest,
    ::testing::Values(RunsCase{"SameDayTwice", {{2024, 6, 1, 9, 0, 0}, {2024, 6, 1, 23, 0, 0}}, {0, 0}},
                      RunsCase{"AWeekLaterIsOneMoreDay", {{2024, 6, 1, 9, 0, 0}, {2024, 6, 8, 9, 0, 0}}, {0, 1}},
                      RunsCase{"FirstSecondAndNinthOfJune",
                               {{2024, 6, 1, 9, 0, 0}, {2024, 6, 2, 9, 0, 0}, {2024, 6, 9, 9, 0, 0}},
                               {0, 1, 2}},
                      RunsCase{"JustAfterMidnight", {{2024, 6, 1, 23, 59, 59}, {2024, 6, 2, 0, 0, 1}}, {0, 1}},
                      RunsCase{"ClockSetBack", {{2024, 6, 5, 9, 0, 0}, {2024, 6, 4, 9, 0, 0}}, {0, 1}}),
    [](const ::testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, DayNumbersCountWholeDaysFromMidMay2022TowardZero) {
  struct Case {
    LocalDateTime at;
    int day;
  };
  const Case cases[] = {{{2022, 5, 15, 0, 0, 0}, 0},  {{2022, 5, 15, 23, 59, 59}, 0}, {{2022, 5, 16, 0, 0, 0}, 1},
                        {{2022, 5, 14, 12, 0, 0}, 0}, {{2022, 5, 14, 0, 0, 0}, -1},   {{2026, 1, 1, 8, 0, 0}, 1327}};
  for (const Case& c : cases) {
    KeyValueStore::Default().DeleteAll();
    StartRun(c.at);
    EXPECT_EQ(Int("VSM_LastDay"), c.day) << c.at.year << "-" << c.at.month << "-" << c.at.day << " " << c.at.hour;
    KeyValueStore::Default().DeleteAll();
  }
}

TEST_F(SessionTest, SameDayRunWritesOnlyTheSessionCount) {
  StartRun({2024, 6, 1, 9, 0, 0});
  // Stored as floats, which read as whole numbers: a rewrite of the same numbers shows as the
  // fraction gone.
  KeyValueStore::Default().SetFloat("VSM_DayCount", 5.5f);  // as a later day count would be
  const int lastDay = Int("VSM_LastDay");
  KeyValueStore::Default().SetFloat("VSM_LastDay", float(lastDay) + 0.25f);
  StartRun({2024, 6, 1, 10, 0, 0});
  EXPECT_EQ(Int("VSM_SessionCount"), 2);
  EXPECT_EQ(Int("VSM_DayCount"), 5);
  EXPECT_FLOAT_EQ(KeyValueStore::Default().GetFloat("VSM_DayCount"), 5.5f) << "read, not rewritten";
  EXPECT_FLOAT_EQ(KeyValueStore::Default().GetFloat("VSM_LastDay"), float(lastDay) + 0.25f) << "not rewritten";
  EXPECT_EQ(ServiceLines().back(), "<b>[VorbelSessionManager]</b> Day Count : 5");
}

// The total only grows: a run that quits before its tracker started (a start that failed, a
// quit in the first frame) saves nothing, and a total below the stored one is not written.
TEST_F(SessionTest, QuitBeforeTheTrackerStartedKeepsTheStoredLifetime) {
  StartRun({2024, 6, 1, 9, 0, 0});
  KeyValueStore::Default().SetFloat("VSM_LifetimeDuration", 3600.0f);
  NewEngine();
  Log::SetStderr(false);
  Device::SetDataDirectory(dataDir.string());
  engine->CreateObject("Session").AddComponent<VorbelSessionManager>();
  engine->Quit();  // before the first frame: the tracker never started
  EXPECT_FLOAT_EQ(KeyValueStore::Default().GetFloat("VSM_LifetimeDuration"), 3600.0f);

  StartRun({2024, 6, 1, 10, 0, 0});
  KeyValueStore::Default().SetFloat("VSM_LifetimeDuration", 7200.0f);  // another run of the same data saved meanwhile
  Step(59, kFrame);
  engine->Quit();
  EXPECT_FLOAT_EQ(KeyValueStore::Default().GetFloat("VSM_LifetimeDuration"), 7200.0f) << "never smaller";

  KeyValueStore::Default().Delete("VSM_LifetimeDuration");
  NewEngine();
  Device::SetDataDirectory(dataDir.string());
  engine->CreateObject("Session").AddComponent<VorbelSessionManager>();
  engine->Quit();
  EXPECT_FALSE(KeyValueStore::Default().Has("VSM_LifetimeDuration")) << "a tracker that never started saves nothing";
}

TEST_F(SessionTest, OrderlyQuitAddsTheRunsSecondsAndAKilledRunAddsNothing) {
  StartRun({2024, 6, 1, 9, 0, 0});
  Step(599, kFrame);  // 10 s of real time in all
  engine->Quit();
  const float first = KeyValueStore::Default().GetFloat("VSM_LifetimeDuration");
  EXPECT_NEAR(first, 10.0f, 1e-3f);

  StartRun({2024, 6, 1, 10, 0, 0});
  Step(299, kFrame);
  NewEngine();  // killed: no quit notification
  Device::SetDataDirectory(dataDir.string());
  EXPECT_FLOAT_EQ(KeyValueStore::Default().GetFloat("VSM_LifetimeDuration"), first);

  std::vector<Context> seen;
  beforeStart = [&] {
    tracker->AddEvent(Event::From([&](Context c) {
      seen.push_back(c);
      return false;
    }));
  };
  StartRun({2024, 6, 1, 11, 0, 0});
  Step(120 * 60, kFrame);
  engine->Quit();
  EXPECT_NEAR(KeyValueStore::Default().GetFloat("VSM_LifetimeDuration"), first + 120.0f + kFrame, 1e-2f);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].Session, 3);
  EXPECT_NEAR(seen[0].LifetimeDuration, first + kFrame, 1e-3f);  // taken once, when the routine began
  EXPECT_FLOAT_EQ(seen.back().LifetimeDuration, seen[0].LifetimeDuration);
  EXPECT_NEAR(seen[0].SessionDuration, kFrame, 1e-4f);  // asked at once, at the start
  EXPECT_NEAR(seen[1].SessionDuration, kFrame + 10.0f, 0.05f);
}

TEST_F(SessionTest, CallbackThatIsDoneIsCalledOnce) {
  int calls = 0;
  beforeStart = [&] { tracker->AddEvent(Event::From([&](Context) { return ++calls > 0; })); };
  StartRun({2024, 6, 1, 9, 0, 0});
  EXPECT_EQ(calls, 1);  // inside the start notification
  Step(60 * 60, kFrame);
  EXPECT_EQ(calls, 1);
}

// A callback owner; its calls are recorded in game time, in a list that outlives it.
class Client : public Component {
 public:
  explicit Client(std::vector<double>& calls) : calls_(&calls) {}
  bool Ask(Context) {
    calls_->push_back(Time::time());
    return false;
  }

 private:
  std::vector<double>* calls_;
};

TEST_F(SessionTest, OneCallbackIsAskedEveryTenSecondsOfGameTimeAndDuplicatesOnce) {
  StartRun({2024, 6, 1, 9, 0, 0});
  std::vector<double> calls;
  auto& client = engine->CreateObject("client").AddComponent<Client>(calls);
  tracker->AddEvent(Event::Of<&Client::Ask>(&client));
  tracker->AddEvent(Event::Of<&Client::Ask>(&client));  // the same object and operation
  Step(65 * 60, kFrame);
  // The empty passes wake every 5 s; the callback joins at one of them and is then asked at
  // the start of every 10-second pass.
  ASSERT_GE(calls.size(), 6u);
  ASSERT_LE(calls.size(), 7u);
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_NEAR(calls[i] - calls[i - 1], 10.0, 0.05);

  engine->SetTimeScale(0);  // the waits run on game time: a frozen clock asks nobody
  const std::size_t before = calls.size();
  Step(30 * 60, kFrame);
  EXPECT_EQ(calls.size(), before);
}

TEST_F(SessionTest, TwoCallbacksMakeAFifteenSecondPass) {
  std::vector<std::pair<char, double>> calls;
  beforeStart = [&] {
    tracker->AddEvent(Event::From([&](Context) {
      calls.emplace_back('a', Time::time());
      return false;
    }));
    tracker->AddEvent(Event::From([&](Context) {
      calls.emplace_back('b', Time::time());
      return false;
    }));
  };
  StartRun({2024, 6, 1, 9, 0, 0});
  Step(36 * 60, kFrame);
  ASSERT_EQ(calls.size(), 6u);
  const char order[] = {'a', 'b', 'a', 'b', 'a', 'b'};
  const double at[] = {0, 5, 15, 20, 30, 35};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].first, order[i]);
    EXPECT_NEAR(calls[i].second, at[i] + kFrame, 0.05);
  }
}

TEST_F(SessionTest, DayStaysFixedWhenTheRunCrossesMidnight) {
  std::vector<int> days;
  beforeStart = [&] {
    tracker->AddEvent(Event::From([&](Context c) {
      days.push_back(c.Day);
      return false;
    }));
  };
  StartRun({2024, 6, 1, 9, 0, 0});
  StartRun({2024, 6, 2, 23, 59, 50});  // day count 1
  days.clear();
  Step(10 * 60, kFrame);
  now = {2024, 6, 3, 0, 0, 30};
  Step(30 * 60, kFrame);
  ASSERT_GE(days.size(), 3u);
  for (int d : days) EXPECT_EQ(d, 1);
  engine->Quit();
  StartRun({2024, 6, 3, 8, 0, 0});
  EXPECT_EQ(Int("VSM_DayCount"), 2);
}

TEST_F(SessionTest, CallbackOfADestroyedComponentIsDroppedUncalled) {
  StartRun({2024, 6, 1, 9, 0, 0});
  std::vector<double> calls;
  auto& client = engine->CreateObject("client").AddComponent<Client>(calls);
  tracker->AddEvent(Event::Of<&Client::Ask>(&client));
  Step(11 * 60, kFrame);
  const std::size_t before = calls.size();
  ASSERT_GE(before, 1u);
  client.object().Destroy();
  Step(60 * 60, kFrame);  // the tracker keeps running and calls nothing that is gone
  EXPECT_EQ(calls.size(), before);
  EXPECT_EQ(engine->Find("client"), nullptr);
  EXPECT_EQ(engine->RunningRoutines(), 1u);
}

TEST_F(SessionTest, CallbackAddedDuringAPassJoinsLater) {
  std::vector<char> calls;
  beforeStart = [&] {
    tracker->AddEvent(Event::From([&](Context) {
      calls.push_back('a');
      // Added while the walk is under way: not called in this pass.
      tracker->AddEvent(Event::From([&](Context) {
        calls.push_back('b');
        return true;
      }));
      return true;
    }));
  };
  StartRun({2024, 6, 1, 9, 0, 0});
  EXPECT_EQ(calls, std::vector<char>{'a'});
  Step(30 * 60, kFrame);
  EXPECT_EQ(calls, (std::vector<char>{'a', 'b'}));
}

}  // namespace
}  // namespace zem::test
