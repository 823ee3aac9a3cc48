// Routines: the first step inside StartRoutine, frame and scaled-time waits, and stopping
// with the owning object.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/component.hpp"
#include "probe.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

// Adds no hooks of its own, so it serves purely as an owner for routines.
class Plain : public Component {};

// Sets *flag when the routine's frame is destroyed.
struct FrameGuard {
  explicit FrameGuard(bool* flag) : flag_(flag) {}
  ~FrameGuard() { *flag_ = true; }
  bool* flag_;
};

// The loop has no exit, so the guard can set frameGone only when the suspended coroutine is
// destroyed from outside. The coroutine holds references to both variables, which is how the tests
// watch it from fixture members.
Routine CountFrames(int& steps, bool& frameGone) {
  FrameGuard guard(&frameGone);
  for (;;) {
    ++steps;
    co_await NextFrame();
  }
}

// Callers set resumedAt to -1 first, so that value means the wait has not ended yet.
Routine ResumeAfter(float seconds, std::int64_t& resumedAt) {
  co_await WaitSeconds(seconds);
  resumedAt = Time::frameCount();
}

// The action is taken by value, so the coroutine keeps its own copy across the awaits. A final
// count of 2 means the action ended the routine, and 3 means it ran on.
Routine StepThen(std::function<void()> action, int& steps) {
  ++steps;
  co_await NextFrame();
  ++steps;
  action();
  co_await NextFrame();
  ++steps;
}

class Routines : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    objPtr = &engine->CreateObject("o");
    ownerPtr = &objPtr->AddComponent<Plain>();
  }
  Object* objPtr = nullptr;
  Plain* ownerPtr = nullptr;
  Object& obj() { return *objPtr; }
  Plain& owner() { return *ownerPtr; }
  Trace trace;
  int steps = 0;
  bool frameGone = false;
};

TEST_F(Routines, FirstStepRunsInsideStartAndNextFrameResumesOncePerFrame) {
  owner().StartRoutine(CountFrames(steps, frameGone));
  EXPECT_EQ(steps, 1);
  engine->RunFrame(1.0f / 60);
  EXPECT_EQ(steps, 2);
  engine->RunFrames(3);
  // One step from the start, one from the first frame and three from these frames make 5.
  EXPECT_EQ(steps, 5);
}

TEST_F(Routines, RoutineStartedDuringAFrameResumesOnTheNextFrame) {
  auto& p = obj().AddComponent<Probe>(trace, "p", false);
  p.onFrame = [&] {
    // Probe raises its frame count before calling onFrame, so the first frame reads 1. Without the
    // test a further routine would start on each frame and spoil the count.
    if (p.frames == 1) p.StartRoutine(CountFrames(steps, frameGone));
  };
  engine->RunFrame(1.0f / 60);
  EXPECT_EQ(steps, 1);  // the routine pass of the same frame leaves it alone
  engine->RunFrame(1.0f / 60);
  EXPECT_EQ(steps, 2);
}

struct ScaledWait {
  float timeScale;
  float seconds;
  std::int64_t frame;  // the frame at 1/60 s whose scaled time first reaches the wait
};

class ScaledWaits : public Routines, public ::testing::WithParamInterface<ScaledWait> {};

TEST_P(ScaledWaits, WaitSecondsCountsScaledTime) {
  engine->SetTimeScale(GetParam().timeScale);
  std::int64_t resumedAt = -1;
  owner().StartRoutine(ResumeAfter(GetParam().seconds, resumedAt));
  // Stopping two frames early proves the wait still holds, and four more frames pass the expected
  // one by two. For a wait of 30 that is frame 28, then 32. The tolerance of one frame leaves room
  // for rounding in the summed frame times.
  engine->RunFrames(int(GetParam().frame) - 2);
  EXPECT_EQ(resumedAt, -1);
  engine->RunFrames(4);
  EXPECT_NEAR(double(resumedAt), double(GetParam().frame), 1.0);
}

// At 1/60 s a frame, 0.5 s takes 30 frames at scale 1. Scale 0.5 adds 1/120 s a frame and needs
// 60, and scale 2 adds 1/30 s and needs 15.
INSTANTIATE_TEST_SUITE_P(Scales, ScaledWaits,
                         ::testing::Values(ScaledWait{1, 0.5f, 30}, ScaledWait{0.5f, 0.5f, 60},
                                           ScaledWait{2, 0.5f, 15}));

TEST_F(Routines, TimeScaleZeroFreezesWaitsButNotFrames) {
  engine->SetTimeScale(0);
  std::int64_t resumedAt = -1;
  owner().StartRoutine(ResumeAfter(0.1f, resumedAt));
  owner().StartRoutine(CountFrames(steps, frameGone));
  engine->RunFrames(200);
  EXPECT_EQ(resumedAt, -1);
  // One step inside StartRoutine plus one for each of the 200 frames.
  EXPECT_EQ(steps, 201);
  engine->SetTimeScale(1);
  // The wait of 0.1 s needs six frames at 1/60 s, so eight leave a margin. None of the frozen
  // frames counted towards it.
  engine->RunFrames(8);
  EXPECT_GT(resumedAt, 200);
}

enum class Ender { DeactivateSelf, DeactivateParent, Destroy, StopRoutines };

class RoutineEnders : public Routines, public ::testing::WithParamInterface<Ender> {};

// Each way of ending is applied to a routine already seen to resume once, so the unchanged count
// afterwards comes from the ending and not from a routine that never ran.
TEST_P(RoutineEnders, StopsTheRoutineAndFreesItsFrame) {
  Object& root = engine->CreateObject("root");
  Object& child = engine->CreateObject("child", &root);
  auto& c = child.AddComponent<Plain>();
  c.StartRoutine(CountFrames(steps, frameGone));
  engine->RunFrame(1.0f / 60);
  ASSERT_EQ(steps, 2);

  switch (GetParam()) {
    case Ender::DeactivateSelf:
      child.SetActive(false);
      break;
    case Ender::DeactivateParent:
      // The child's own flag stays set here, and the routine must stop because the child is no
      // longer active in the hierarchy.
      root.SetActive(false);
      break;
    case Ender::Destroy:
      child.Destroy();
      break;
    case Ender::StopRoutines:
      c.StopRoutines();
      break;
  }
  engine->RunFrames(3);
  EXPECT_EQ(steps, 2);  // a destroyed object's routine does not resume in its last frame either
  // A routine that was merely no longer resumed would keep the count at 2 too; this shows that its
  // locals were destroyed.
  EXPECT_TRUE(frameGone);
  EXPECT_EQ(engine->RunningRoutines(), 0u);

  // Destroy is left out because the child has been freed by now and its reference must not be
  // used.
  if (GetParam() != Ender::Destroy) {  // coming back does not bring the routine back
    root.SetActive(true);
    child.SetActive(true);
    engine->RunFrames(2);
    EXPECT_EQ(steps, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Enders, RoutineEnders,
                         ::testing::Values(Ender::DeactivateSelf, Ender::DeactivateParent, Ender::Destroy,
                                           Ender::StopRoutines));

// The three actions share one object, so Destroy has to come last. SetActive(true) at the top of
// each round undoes the deactivation of the round before.
TEST_F(Routines, RoutineMayStopItselfMidStep) {
  const std::function<void()> actions[] = {[&] { owner().StopRoutines(); }, [&] { obj().SetActive(false); },
                                           [&] { obj().Destroy(); }};
  for (const auto& action : actions) {
    steps = 0;
    obj().SetActive(true);
    owner().StartRoutine(StepThen(action, steps));
    engine->RunFrames(3);
    EXPECT_EQ(steps, 2);  // ends at the await after the action
    EXPECT_EQ(engine->RunningRoutines(), 0u);
  }
}

TEST_F(Routines, StartOnAnInactiveObjectIsRefused) {
  obj().SetActive(false);
  // The coroutine object is made before StartRoutine is entered, so a step count of 0 also relies
  // on the body staying suspended until it is started. The returned 0 stands for refusal.
  EXPECT_EQ(owner().StartRoutine(CountFrames(steps, frameGone)), 0u);
  EXPECT_EQ(steps, 0);  // its body never ran
  EXPECT_EQ(engine->RunningRoutines(), 0u);
}

}  // namespace
}  // namespace zem::test
