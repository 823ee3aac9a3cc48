// Oskin's static operations against the fake plug-in: launches answered true, false, twice,
// late or never (the time limit on a manual timer), from the plug-in's own thread or racing
// the time limit; the side, padding and close calls; events on the plug-in's thread.
#include "services/overlay/oskin.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "overlay_test.hpp"
#include "services/overlay/delay_timer.hpp"

namespace zem::test {
namespace {

using namespace std::chrono_literals;
using VorbelSDK::Oskin;
using VorbelSDK::OverlaySide;
using VorbelSDK::Pending;

class OskinTest : public OverlayTest {};

TEST_F(OskinTest, ALaunchAnsweredTrueFromThePluginThread) {
  Pending<bool> result = Oskin::Launch();
  EXPECT_FALSE(result.IsComplete());
  EXPECT_EQ(Calls(), "launch");
  Answer(0, true);
  ASSERT_TRUE(result.IsComplete());
  EXPECT_TRUE(result.Get());
}

TEST_F(OskinTest, ALaunchAnsweredFalseAtOnce) {
  Fake("answerAtOnce", {std::int32_t(2)});
  Pending<bool> result = Oskin::Launch();
  ASSERT_TRUE(result.IsComplete());  // inside the call
  EXPECT_FALSE(result.Get());
}

TEST_F(OskinTest, AnUnansweredLaunchYieldsFalseAfterTenSecondsAndIgnoresALateAnswer) {
  Pending<bool> result = Oskin::Launch();
  timer->Advance(9999ms);
  EXPECT_FALSE(result.IsComplete());
  timer->Advance(1ms);
  ASSERT_TRUE(result.IsComplete());
  EXPECT_FALSE(result.Get());
  Answer(0, true);
  EXPECT_FALSE(result.Get());
}

TEST_F(OskinTest, TheFirstOfTwoAnswersCounts) {
  struct Case {
    bool first, second;
  };
  const Case cases[] = {{true, false}, {false, true}, {true, true}};
  for (int i = 0; i < 3; ++i) {
    Pending<bool> result = Oskin::Launch();
    Answer(i, cases[i].first);
    Answer(i, cases[i].second);
    timer->Advance(10s);
    EXPECT_EQ(result.Get(), cases[i].first) << i;
  }
}

TEST_F(OskinTest, EachPendingLaunchHasItsOwnTimeLimit) {
  Pending<bool> early = Oskin::Launch();
  timer->Advance(6s);
  Pending<bool> later = Oskin::Launch();
  timer->Advance(4s);
  ASSERT_TRUE(early.IsComplete());
  EXPECT_FALSE(early.Get());
  EXPECT_FALSE(later.IsComplete());
  Fake("answerHere", {std::int32_t(1), true});  // on this thread this time
  ASSERT_TRUE(later.IsComplete());
  EXPECT_TRUE(later.Get());
  EXPECT_EQ(FakeCount("launchCount"), 2);
}

TEST_F(OskinTest, AnAnswerRacingTheTimeLimitCompletesOnce) {
  // The plug-in's threads answer true while the timer's thread runs the limits out: each
  // result is one or the other, and stays so.
  std::vector<Pending<bool>> results;
  for (int i = 0; i < 20; ++i) results.push_back(Oskin::Launch());
  std::thread limits([&] { timer->Advance(10s); });
  for (int i = 0; i < 20; ++i) Answer(i, true);
  limits.join();
  for (const auto& r : results) {
    ASSERT_TRUE(r.IsComplete());
    const bool first = r.Get();
    EXPECT_FALSE(r.Complete(!first));
    EXPECT_EQ(r.Get(), first);
  }
}

TEST_F(OskinTest, AFailingLaunchCallEndsTheResultWithItsException) {
  Fake("failLaunches", {true});
  Pending<bool> result = Oskin::Launch();
  ASSERT_TRUE(result.IsComplete());
  EXPECT_TRUE(result.Failed());
  try {
    result.Get();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "java.lang.IllegalStateException: the overlay cannot launch now");
  }
  timer->Advance(10s);  // the time limit does not turn it into false
  EXPECT_TRUE(result.Failed());
}

// Awaits a launch in a routine and logs what it gave.
class LaunchWaiter : public Component {
 public:
  void OnStart() override { StartRoutine(CRLaunch()); }
  Routine CRLaunch() {
    const bool shown = co_await Oskin::Launch();
    Log::Info(std::string("launched: ") + (shown ? "true" : "false"));
  }
};

TEST_F(OskinTest, ARoutineAwaitsALaunchWithoutBlockingTheFrames) {
  engine->CreateObject("Waiter").AddComponent<LaunchWaiter>();
  Step(3);
  EXPECT_FALSE(LogHas("launched: true"));
  Answer(0, true);
  EXPECT_FALSE(LogHas("launched: true"));  // it resumes on a frame, not on the plug-in's thread
  Step();
  EXPECT_TRUE(LogHas("launched: true"));
}

TEST_F(OskinTest, SideAndPaddingReachThePluginAsAStringAndAnInt) {
  struct Case {
    OverlaySide side;
    std::int32_t padding;
    std::string calls;
  };
  const std::vector<Case> cases = {
      {OverlaySide::left, 80, "setOverlaySide(activity,left);setOverlayTopPadding(activity,80)"},
      {OverlaySide::right, 0, "setOverlaySide(activity,right);setOverlayTopPadding(activity,0)"},
      {OverlaySide::right, -1, "setOverlaySide(activity,right);setOverlayTopPadding(activity,-1)"},
      {OverlaySide{7}, INT_MAX, "setOverlaySide(activity,7);setOverlayTopPadding(activity,2147483647)"},
  };
  for (const Case& c : cases) {
    Fake("reset");
    Oskin::SetOverlaySide(c.side);
    Oskin::SetOverlayTopPadding(c.padding);
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(OskinTest, CloseHidesTheOverlayWithoutALaunch) {
  Oskin::Close();
  EXPECT_EQ(Calls(), "hideOskin");
  EXPECT_EQ(FakeCount("launchCount"), 0);
}

TEST_F(OskinTest, EventsArriveOnThePluginsThread) {
  std::mutex mutex;
  std::vector<std::string> names;
  std::vector<std::thread::id> threads;
  Oskin::SubscribeToEvents([&](const std::string& name) {
    std::lock_guard lock(mutex);
    names.push_back(name);
    threads.push_back(std::this_thread::get_id());
  });
  Oskin::SubscribeToEvents(nullptr);  // a subscription without a callback reports nothing
  EXPECT_EQ(Calls(), "subscribeToEvents;subscribeToEvents");
  EXPECT_EQ(FakeText("report", {"overlay_shown \xF0\x9F\x8E\x89"}), "");
  EXPECT_EQ(FakeText("report", {sdk::JavaObject()}), "");  // a null name
  std::lock_guard lock(mutex);
  EXPECT_EQ(names, (std::vector<std::string>{"overlay_shown \xF0\x9F\x8E\x89", ""}));
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST_F(OskinTest, TheInstanceIsMadeOnceForTheProcess) {
  Oskin::Close();
  Oskin::Close();
  EXPECT_EQ(FakeCount("constructedCount"), 1);
}

}  // namespace
}  // namespace zem::test
