// The application sent to the background and brought back: play pauses (a hold of scaled
// time) and goes on, once per move whatever number of notices the system sends.
#include "engine/device/app_lifecycle.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"

namespace zem {
namespace {

using N = AppNotice;

TEST(AppLifecycle, EachMoveRaisesOnceAndBackgroundHoldsScaledTime) {
  struct Case {
    const char* what;
    std::vector<AppNotice> notices;
    std::string moves;  // B and F per raise
    bool background;    // at the end
  };
  const Case cases[] = {
      {"a phone's two steps each way",
       {N::WillEnterBackground, N::DidEnterBackground, N::WillEnterForeground, N::DidEnterForeground},
       "BF",
       false},
      {"only the did-steps", {N::DidEnterBackground, N::DidEnterForeground}, "BF", false},
      {"foreground while in front: nothing", {N::WillEnterForeground, N::DidEnterForeground}, "", false},
      {"left in the background", {N::WillEnterBackground, N::DidEnterBackground}, "B", true},
      {"twice to the background and back",
       {N::DidEnterBackground, N::DidEnterForeground, N::WillEnterBackground, N::WillEnterForeground},
       "BFBF",
       false},
  };
  for (const Case& c : cases) {
    Engine engine;
    Engine::CurrentScope current(engine);
    engine.SetTimeScale(0.5f);
    std::string moves;
    AppLifecycle::Changed(engine).Subscribe([&](AppPhase p) {
      moves += p == AppPhase::Background ? "B" : "F";
      // Handlers see the pause already in place (they flush before the system stops the process).
      EXPECT_EQ(engine.scaledTimeHeld(), p == AppPhase::Background) << c.what;
    });
    for (AppNotice n : c.notices) AppLifecycle::Report(engine, n);
    EXPECT_EQ(moves, c.moves) << c.what;
    EXPECT_EQ(AppLifecycle::InBackground(engine), c.background) << c.what;
    EXPECT_EQ(engine.scaledTimeHolders(),
              c.background ? std::vector<std::string>{"background"} : std::vector<std::string>{})
        << c.what;
    EXPECT_FLOAT_EQ(engine.clock().timeScale, c.background ? 0.0f : 0.5f) << c.what << ": the game's scale back";
  }
}

TEST(AppLifecycle, ScaledTimeStandsStillInTheBackgroundAndGoesOnAfter) {
  Engine engine;
  Engine::CurrentScope current(engine);
  engine.RunFrames(30);
  const double before = engine.clock().time;
  AppLifecycle::Report(engine, N::DidEnterBackground);
  engine.RunFrames(60);
  EXPECT_DOUBLE_EQ(engine.clock().time, before);
  // Another holder (an ad) keeps its hold when the application comes back.
  ScaledTimeHold ad = engine.HoldScaledTime("ad");
  AppLifecycle::Report(engine, N::DidEnterForeground);
  EXPECT_EQ(engine.scaledTimeHolders(), std::vector<std::string>{"ad"});
  ad.Release();
  engine.RunFrames(60);
  EXPECT_NEAR(engine.clock().time - before, 1.0, 1e-6);
}

}  // namespace
}  // namespace zem
