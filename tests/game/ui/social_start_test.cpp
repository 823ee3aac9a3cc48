/*
 * Checks how the game's social component starts the SDK and reacts to its callbacks, using a
 * scripted desktop version. A test installs that version first and then creates the component,
 * which activates the app at once or begins the initialisation. Engine steps let the scripted
 * delays pass. The later tests follow the hide-game callback to the engine's time scale.
 */
#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"
#include "game/ui/zem_fb.hpp"
#include "scene_test.hpp"
#include "sdk/social/social_sdk.hpp"

namespace zem::test {
namespace {

using sdk::DesktopSocial;
using sdk::SocialSettings;

class SocialStartTest : public SceneTest {
 protected:
  // Call this before Create, because the component turns to the installed SDK as soon as it is
  // added. Ownership moves to the engine's Social, so the returned reference is valid only while
  // that keeps the object.
  DesktopSocial& UseStandIn(SocialSettings settings) {
    auto made = std::make_unique<DesktopSocial>(settings);
    DesktopSocial& ref = *made;
    sdk::Social::Use(*engine, std::move(made));
    return ref;
  }
  Zem_fb& Create() { return engine->CreateObject("Social").AddComponent<Zem_fb>(); }
};

TEST_F(SocialStartTest, AnInitialisedSdkHearsTheAppWasActivated) {
  SocialSettings s;
  s.initializedAtStart = true;
  DesktopSocial& social = UseStandIn(s);
  Zem_fb& fb = Create();
  EXPECT_EQ(social.activations(), 1);
  EXPECT_EQ(social.initCalls(), 0);
  EXPECT_TRUE(fb.object().surviveSceneLoads());
  engine->ClearScene();
  EXPECT_NE(engine->Find("Social"), nullptr) << "it survives scene loads";
}

TEST_F(SocialStartTest, InitialisationEndsWithTheActivationOrALogLine) {
  for (auto outcome : {SocialSettings::InitOutcome::Succeed, SocialSettings::InitOutcome::Fail}) {
    const bool ok = outcome == SocialSettings::InitOutcome::Succeed;
    SCOPED_TRACE(ok ? "succeeds" : "fails");
    SocialSettings s;
    s.initOutcome = outcome;
    // Half a second is 30 frames: the first 20 steps stop short of it, and the next 20 go past it.
    s.initDelaySeconds = 0.5f;
    DesktopSocial& social = UseStandIn(s);
    Zem_fb& fb = Create();
    EXPECT_EQ(social.initCalls(), 1);
    EXPECT_EQ(social.activations(), 0);
    EXPECT_TRUE(fb.object().surviveSceneLoads());
    Step(20);  // a third of a second: still running
    EXPECT_EQ(social.activations(), 0);
    EXPECT_FALSE(LogHas(Zem_fb::kInitFailed));
    Step(20);
    EXPECT_EQ(social.IsInitialized(), ok);
    EXPECT_EQ(social.activations(), ok ? 1 : 0);
    EXPECT_EQ(LogCount(Zem_fb::kInitFailed), ok ? 0 : 1);
    Step(60);
    EXPECT_EQ(social.initCalls(), 1) << "no retry";
    // Both outcomes share one engine, so the component and the captured log must go before the
    // next round; otherwise an old component or line could affect its counts.
    fb.object().Destroy();
    Step();
    Log::ClearCapture();
  }
}

// While the SDK's screens cover the game nothing on scaled time moves; afterwards it goes on
// at normal speed.
TEST_F(SocialStartTest, HideGameFreezesAndResumesScaledTime) {
  DesktopSocial& social = UseStandIn({});
  Create();
  Step(30);
  ASSERT_TRUE(social.IsInitialized());
  Object& box = engine->CreateObject("Box");
  Tween::Move(box.transform(), {10, 0, 0}, 1.0f);
  // Half of the one-second tween, so it is in motion when the game is hidden.
  Step(30);
  const float x = box.transform().position().x;
  ASSERT_GT(x, 0.0f);

  social.SetGameShown(false);
  EXPECT_EQ(engine->clock().timeScale, 0.0f);
  const double t = engine->clock().time;
  // Two seconds of frames, longer than the tween's remaining half second; any leak of unscaled
  // time would finish it.
  Step(120);
  EXPECT_EQ(engine->clock().time, t) << "game time stands";
  EXPECT_EQ(box.transform().position().x, x) << "the tween stands";

  social.SetGameShown(true);
  EXPECT_EQ(engine->clock().timeScale, 1.0f);
  Step(30);
  EXPECT_NEAR(engine->clock().time - t, 0.5, 1e-6);
  // 30 frames before the pause and 30 after it make up the tween's full second, so it ends exactly
  // at 10.
  EXPECT_FLOAT_EQ(box.transform().position().x, 10.0f) << "the rest of the tween ran at normal speed";
}

// The stand-in's own screen, as its settings script it, reaches the game the same way.
TEST_F(SocialStartTest, TheStandInsScriptedScreenPausesTheGameForItsTime) {
  SocialSettings s;
  s.initDelaySeconds = 0;
  s.coverAfterSeconds = 0.5f;
  s.coverSeconds = 1.0f;
  UseStandIn(s);
  Create();
  Step(2);
  EXPECT_EQ(engine->clock().timeScale, 1.0f);
  // 34 frames so far, or 0.57 s, are past the 0.5 s at which the cover appears.
  Step(32);
  EXPECT_EQ(engine->clock().timeScale, 0.0f) << "covered: real time goes on, game time stands";
  // 94 frames, or 1.57 s, are past its end at 1.5 s. The cover has to be timed in real time, since
  // on the stopped game clock it would never go away.
  Step(60);
  EXPECT_EQ(engine->clock().timeScale, 1.0f);
}

TEST_F(SocialStartTest, CallbacksAfterTheComponentIsGoneDoNothing) {
  SocialSettings s;
  s.initOutcome = SocialSettings::InitOutcome::Fail;
  DesktopSocial& social = UseStandIn(s);
  Create().object().Destroy();
  Step();
  // Delivers the scripted failure by hand after the component is destroyed; neither this nor the
  // hide call may reach it.
  social.FinishInit();
  social.SetGameShown(false);
  EXPECT_FALSE(LogHas(Zem_fb::kInitFailed));
  EXPECT_EQ(engine->clock().timeScale, 1.0f);
}

TEST_F(SocialStartTest, WithTheNullSdkTheInitialisationFails) {
  // A null pointer selects the SDK that does nothing, whose initialisation must be reported as
  // failed by the first step.
  sdk::Social::Use(*engine, nullptr);
  Create();
  Step();
  EXPECT_EQ(LogCount(Zem_fb::kInitFailed), 1);
}

}  // namespace
}  // namespace zem::test
