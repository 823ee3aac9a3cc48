// Tweens: timing of the first tick, completion order, killing, callbacks that start and kill
// tweens, owners that go away, and the transform helpers' end values.
#include "engine/tween/tween.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using ::testing::ElementsAre;

// Gives each test one object of its own, whose transform serves as the tween target. The Tween
// helpers start their work in the set that Tweens::Of finds through the engine, so tests can
// count, query or kill by target what a helper started.
class Tweening : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    obj = &engine->CreateObject("o");
  }
  Transform& t() { return obj->transform(); }
  Tweens& tweens() { return Tweens::Of(*engine); }
  Object* obj = nullptr;
};

TEST_F(Tweening, FirstTickReadsTheStartAndUsesThatFramesDelta) {
  Tween::MoveY(t(), 7, 1.0f);
  t().SetPosition({1, 4, 3});  // moved after Start, before the first tick: the tween starts here
  engine->RunFrame(0.25f);
  // A quarter of the duration gives OutQuad 1 - 0.75² = 0.4375, so y is 4 + 3 × 0.4375 = 5.3125.
  // If the first tick only recorded the start and dropped its delta, y would still be 4.
  EXPECT_FLOAT_EQ(t().position().y, 4 + 3 * Evaluate(Ease::OutQuad, 0.25f));
  EXPECT_EQ(t().position().x, 1);
  EXPECT_EQ(t().position().z, 3);
}

TEST_F(Tweening, CompletionRunsAfterTheFinalValue) {
  std::vector<std::string> calls;
  // Declared before Start because onComplete captures it by reference. The callback runs in a
  // later frame, when the id has been assigned.
  TweenId id = 0;
  id = tweens().Start(TweenSpec{.target = &t(),
                                .owner = obj,
                                .duration = 0.1f,
                                .apply = [&](float e) { calls.push_back("apply " + std::to_string(e)); },
                                .onStart = [&] { calls.push_back("start"); },
                                .onComplete =
                                    [&] {
                                      calls.push_back("complete");
                                      // By the time the completion runs, the tween has already
                                      // left the set, so a callback that asks about its own tween
                                      // or target sees it as gone.
                                      EXPECT_FALSE(tweens().IsRunning(id));
                                      EXPECT_EQ(tweens().CountFor(&t()), 0);
                                    }});
  // Three frames of 0.04 s make 0.12 s against a duration of 0.1 s. The fractions are 0.4, 0.8 and
  // then 1.2 held at 1, so the last apply gets exactly 1 and the eased value does not run past the
  // end.
  engine->RunFrames(3, 0.04f);
  EXPECT_THAT(calls,
              ElementsAre("start", "apply " + std::to_string(Evaluate(Ease::OutQuad, 0.4f)),
                          "apply " + std::to_string(Evaluate(Ease::OutQuad, 0.8f)), "apply 1.000000", "complete"));

  // Zero length: the whole life in one tick.
  calls.clear();
  // With no length and a frame delta of 0 there is no fraction to divide out. The tween must still
  // apply its end value once, complete, and accept an empty onStart and no owner.
  tweens().Start(TweenSpec{.target = &t(),
                           .duration = 0,
                           .apply = [&](float e) { calls.push_back("apply " + std::to_string(e)); },
                           .onStart = {},
                           .onComplete = [&] { calls.push_back("complete"); }});
  engine->RunFrame(0);
  EXPECT_THAT(calls, ElementsAre("apply 1.000000", "complete"));
  EXPECT_EQ(tweens().Count(), 0u);
}

TEST_F(Tweening, KillRemovesWithoutCompleting) {
  int completed = 0;
  Tween::MoveY(t(), 10, 1, [&] { ++completed; });
  Tween::ScaleTo(t(), {2, 2, 2}, 1, [&] { ++completed; });
  // Has the same owner as the two tweens above but another target, the address of the counter.
  // Kill selects by target, so this one must survive it.
  TweenId other = Tween::Float(
      &completed, *obj, [] { return 0.0f; }, [](float) {}, 1, 1);
  engine->RunFrames(10);
  // The bounds prove that the move is under way but unfinished. Only then does the later equality
  // show that Kill leaves the value where it stood, without jumping to the start or the end.
  float y = t().position().y;
  ASSERT_GT(y, 0);
  ASSERT_LT(y, 10);

  EXPECT_EQ(Tween::Kill(*engine, &t()), 2);
  EXPECT_EQ(Tween::Kill(*engine, &t()), 0);
  engine->RunFrames(120);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(t().position().y, y);
  EXPECT_FALSE(tweens().IsRunning(other));  // the other target ran to its end
}

TEST_F(Tweening, MoveYReachesItsWorldValueUnderAParent) {
  Object& parent = engine->CreateObject("parent");
  parent.transform().SetLocalPosition({0, 5, 0});
  // The turned parent makes a world move along Y touch two local axes: going from 2 to -4 changes
  // local x by 3 and local y by about 5.2. Tweening local y alone would drift the child's world x
  // away from 1.
  parent.transform().SetLocalRotation(EulerDegrees({0, 0, 30}));
  Object& child = engine->CreateObject("child", &parent);
  child.transform().SetPosition({1, 2, 3});
  bool done = false;
  Tween::MoveY(child.transform(), -4, 0.5f, [&] {
    done = true;
    EXPECT_NEAR(child.transform().position().y, -4, 1e-5);
  });
  engine->RunFrames(31);
  ASSERT_TRUE(done);
  Vec3 p = child.transform().position();
  EXPECT_NEAR(p.x, 1, 1e-5);
  EXPECT_NEAR(p.y, -4, 1e-5);
  EXPECT_NEAR(p.z, 3, 1e-5);
}

TEST_F(Tweening, HelpersEndExactlyOnTheirTargets) {
  t().SetRotation(EulerDegrees({0, 30, 0}));
  const Quat q0 = t().rotation();
  // Three tweens share one transform but write its position, rotation and scale separately, so
  // they must neither replace nor disturb each other.
  Tween::Move(t(), {1, 2, 3}, 0.3f);
  Tween::RotateBy(t(), {90, 0, 0}, 0.3f);
  Tween::ScaleTo(t(), {2, 3, 4}, 0.3f);
  Vec2 v{0, 0};
  Tween::Vector2(
      &v, *obj, [&] { return v; }, [&](Vec2 x) { v = x; }, {5, -5}, 0.3f);
  engine->RunFrames(20);
  // Position, scale and vector are compared exactly: the last tick has to land on the target
  // itself, not on a rounded blend of start and end.
  EXPECT_EQ(t().position(), Vec3(1, 2, 3));
  EXPECT_EQ(t().localScale(), Vec3(2, 3, 4));
  EXPECT_EQ(v, Vec2(5, -5));
  // About the world X axis, applied after the start rotation.
  EXPECT_NEAR(std::abs(glm::dot(t().rotation(), EulerDegrees({90, 0, 0}) * q0)), 1, 1e-5);
  EXPECT_EQ(tweens().Count(), 0u);
}

TEST_F(Tweening, CallbacksMayStartAndKillTweensOnTheSameTarget) {
  int backDone = 0;
  // Up, then back down from the completion of the first, on the same transform.
  Tween::MoveY(t(), 1, 0.1f, [&] {
    EXPECT_EQ(Tween::Kill(*engine, &t()), 0);  // the finishing tween is no longer counted
    // Starting a tween while the set is being ticked must be allowed, and the new one counts at
    // once, before its first tick.
    Tween::MoveY(t(), 0, 0.1f, [&] { ++backDone; });
    EXPECT_EQ(tweens().CountFor(&t()), 1);
  });
  engine->RunFrames(20);
  EXPECT_EQ(backDone, 1);
  EXPECT_FLOAT_EQ(t().position().y, 0);

  // An apply that kills its own target halfway, and a tween started from an apply that is
  // killed in the same pass: neither completes, nothing is left.
  int completed = 0;
  int applies = 0;
  Tween::ScaleTo(t(), {3, 3, 3}, 1, [&] { ++completed; });
  // Shares its target with the scale tween above. On its fifth apply it adds a MoveY and kills by
  // target, which hits all three: the scale tween, the new move and the very tween whose callback
  // is running.
  tweens().Start(TweenSpec{.target = &t(),
                           .duration = 1,
                           .apply =
                               [&](float) {
                                 if (++applies == 5) {
                                   Tween::MoveY(t(), 9, 1, [&] { ++completed; });
                                   EXPECT_EQ(Tween::Kill(*engine, &t()), 3);
                                 }
                               },
                           .onStart = {},
                           .onComplete = [&] { ++completed; }});
  engine->RunFrames(100);
  // A count of 5 shows that the killed tween was not applied again, although 95 more frames
  // followed.
  EXPECT_EQ(applies, 5);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(tweens().Count(), 0u);
}

TEST_F(Tweening, TweenOfADestroyedObjectIsDropped) {
  int completed = 0;
  Tween::MoveY(t(), 10, 1, [&] { ++completed; });
  Object& other = engine->CreateObject("other");
  // Names its owner explicitly, while MoveY above takes only a transform. Both must be dropped
  // when their object is destroyed, and the assertion fails if apply is ever called for a dead
  // owner.
  Tween::Float(
      &other, other, [] { return 0.0f; }, [&](float) { ASSERT_TRUE(other.IsAlive()); }, 1, 1, [&] { ++completed; });
  engine->RunFrames(2);
  obj->Destroy();
  other.Destroy();
  engine->RunFrame(1.0f / 60);
  // One frame after Destroy is enough to empty the set. The hundred frames after it show that no
  // completion arrives late.
  EXPECT_EQ(tweens().Count(), 0u);
  engine->RunFrames(100);
  EXPECT_EQ(completed, 0);
}

TEST_F(Tweening, TimeScaleZeroFreezesTweens) {
  Tween::MoveY(t(), 10, 0.5f);
  engine->RunFrames(5);
  float y = t().position().y;
  // Frames go on running at scale 0 but add no tween time. After the scale returns to 1, the tween
  // continues from where it stood and still reaches 10.
  engine->SetTimeScale(0);
  engine->RunFrames(100);
  EXPECT_EQ(t().position().y, y);
  engine->SetTimeScale(1);
  engine->RunFrames(40);
  EXPECT_FLOAT_EQ(t().position().y, 10);
}

// One parameter set for ShakeScale, in the order of its arguments.
struct Shake {
  float duration;
  float strength;
  int vibrato;
  float randomness;
  bool fadeOut;
};

class Shakes : public Tweening, public ::testing::WithParamInterface<Shake> {};

TEST_P(Shakes, ShakeStaysWithinStrengthAndEndsOnTheStartScale) {
  const Shake& c = GetParam();
  // A fixed seed makes the random shake the same in each run, so a failure can be repeated.
  Random::Seed(7);
  const Vec3 start{1, 2, 0.5f};
  t().SetLocalScale(start);
  bool done = false;
  Tween::ShakeScale(t(), c.duration, c.strength, c.vibrato, c.randomness, c.fadeOut, [&] { done = true; });
  float largest = 0;
  // The limit of 200 frames is about 3.3 s, well over the longest case of 1 s, so a shake that
  // does not finish fails the assertion below instead of hanging the test.
  for (int i = 0; i < 200 && !done; ++i) {
    engine->RunFrame(1.0f / 60);
    largest = std::max(largest, glm::length(t().localScale() - start));
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(t().localScale(), start);  // exactly, not nearly
  // The lower bound rejects a shake that hardly moves. For strength 0.3 the largest offset must
  // lie above 0.03 and at most at 0.30003, the small excess allowing for float rounding.
  EXPECT_GT(largest, c.strength * 0.1f);
  EXPECT_LE(largest, c.strength * 1.0001f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Shakes,
                         ::testing::Values(Shake{0.5f, 0.3f, 10, 90, true}, Shake{1.0f, 1.0f, 3, 0, false},
                                           Shake{0.2f, 0.5f, 40, 180, true},   // more shakes than frames
                                           Shake{0.5f, 0.2f, 0, 45, false}));  // vibrato 0: one shake

TEST(Easing, CurvesMeetTheirEndsAndClampOutside) {
  for (Ease e : {Ease::Linear, Ease::OutQuad, Ease::InQuad, Ease::InOutQuad, Ease::OutBack}) {
    EXPECT_EQ(Evaluate(e, 0), 0);
    EXPECT_EQ(Evaluate(e, 1), 1);
    EXPECT_EQ(Evaluate(e, -3), 0);
    EXPECT_EQ(Evaluate(e, 4), 1);
    // NaN fails ordinary range comparisons, so clamping needs to handle it deliberately; the rule
    // is that it counts as 0.
    EXPECT_EQ(Evaluate(e, std::nanf("")), 0);
  }
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
  // The two halves mirror each other: 2 × 0.25² = 0.125 on the way in, and 1 - 2 × 0.25² = 0.875
  // on the way out.
  EXPECT_FLOAT_EQ(Evaluate(Ease::InOutQuad, 0.25f), 0.125f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InOutQuad, 0.75f), 0.875f);
  // The pop overshoots by about a tenth and settles.
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, Evaluate(Ease::OutBack, float(i) / 100));
  EXPECT_NEAR(peak, 1.1f, 0.005f);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.1f), Evaluate(Ease::OutQuad, 0.1f)) << "it starts fast";
}

}  // namespace
}  // namespace zem::test
