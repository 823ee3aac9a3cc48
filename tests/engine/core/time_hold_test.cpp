// Holds on scaled time: overlapping holds in every order, the game's own scale behind them,
// and tokens that are moved, released twice or outlive their engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scene_test.hpp"
#include "start_end_orders.hpp"

namespace zem::test {
namespace {

std::string Describe(const StartEndOrder& order) {
  std::string s;
  for (auto [who, start] : order) s += (start ? "+" : "-") + std::to_string(who) + " ";
  return s;
}

class TimeHolds : public SceneTest {
 protected:
  // Runs a frame of 0.1 s and says how much game time it moved.
  double Frame() {
    const double t = engine->clock().time;
    engine->RunFrame(0.1f);
    return engine->clock().time - t;
  }
};

// After each take or release a frame runs: scaled time moves in it exactly when no hold is
// left, at the game's scale, and never while any hold stands. With `gameScaleAt` the game sets
// its own scale (0.5) after that many events, which is what returns when the last hold goes.
TEST_F(TimeHolds, ScaledTimeStandsWhileAnyHoldLivesInEveryOrder) {
  int orders = 0;
  for (int n : {2, 3}) {
    for (const StartEndOrder& order : StartEndOrders(n)) {
      for (std::optional<std::size_t> gameScaleAt : {std::optional<std::size_t>{}, std::optional<std::size_t>{1}}) {
        SCOPED_TRACE(Describe(order) + (gameScaleAt ? "(the game sets 0.5 after the first)" : ""));
        engine->SetTimeScale(1);
        std::vector<ScaledTimeHold> holds(n);
        float gameScale = 1;
        for (std::size_t i = 0; i < order.size(); ++i) {
          const auto [who, start] = order[i];
          if (start)
            holds[who] = engine->HoldScaledTime("hold " + std::to_string(who));
          else
            holds[who].Release();
          if (gameScaleAt && *gameScaleAt == i + 1) {
            engine->SetTimeScale(0.5f);
            gameScale = 0.5f;
          }
          const bool anyHeld = std::any_of(holds.begin(), holds.end(), [](const auto& h) { return h.holding(); });
          ASSERT_EQ(engine->scaledTimeHeld(), anyHeld) << "after event " << i;
          EXPECT_EQ(engine->clock().timeScale, anyHeld ? 0.0f : gameScale) << "after event " << i;
          EXPECT_NEAR(Frame(), anyHeld ? 0.0 : 0.1 * gameScale, 1e-6) << "after event " << i;
        }
        EXPECT_EQ(engine->gameTimeScale(), gameScale);
        ++orders;
      }
    }
  }
  EXPECT_EQ(orders, 2 * (6 + 90));  // the enumeration itself is whole
}

// Physics steps stop with scaled time: no step runs in a frame while the second of two
// overlapping holds still stands.
TEST_F(TimeHolds, NoPhysicsStepWhileAHoldStands) {
  struct Steps : Component {
    int steps = 0;
    void OnPhysicsStep() override { ++steps; }
  };
  auto& s = engine->CreateObject("o").AddComponent<Steps>();
  ScaledTimeHold a = engine->HoldScaledTime("ad");
  ScaledTimeHold b = engine->HoldScaledTime("consent");
  a.Release();
  engine->RunFrames(30, 0.1f);
  EXPECT_EQ(s.steps, 0);
  EXPECT_EQ(engine->scaledTimeHolders(), std::vector<std::string>{"consent"});
  b.Release();
  engine->RunFrame(0.1f);
  EXPECT_EQ(s.steps, 5);
}

TEST_F(TimeHolds, TokensMoveReleaseOnceAndOutliveTheirEngine) {
  ScaledTimeHold a = engine->HoldScaledTime("a");
  ScaledTimeHold moved = std::move(a);
  EXPECT_FALSE(a.holding());
  a.Release();  // a moved-from token holds nothing
  EXPECT_TRUE(engine->scaledTimeHeld());
  ScaledTimeHold b = engine->HoldScaledTime("b");
  b = std::move(moved);  // b's own hold ends; moved's goes on in b
  EXPECT_EQ(engine->scaledTimeHolders(), std::vector<std::string>{"a"});
  b.Release();
  b.Release();
  EXPECT_FALSE(engine->scaledTimeHeld());
  EXPECT_EQ(engine->clock().timeScale, 1.0f);
  {
    ScaledTimeHold scoped = engine->HoldScaledTime("scoped");
    EXPECT_EQ(engine->clock().timeScale, 0.0f);
  }
  EXPECT_EQ(engine->clock().timeScale, 1.0f) << "destroying a token releases it";

  ScaledTimeHold late = engine->HoldScaledTime("late");
  engine.reset();
  EXPECT_FALSE(late.holding());
  late.Release();  // nothing to release any more, and nothing breaks
}

}  // namespace
}  // namespace zem::test
