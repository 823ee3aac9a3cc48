#include "game/objects/zem_repair.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/objects/stage_fixture.hpp"

namespace zem::test {
namespace {

// A broken chair at the origin, its repaired form inactive at (4, 0, 2) turned 90° about Y,
// and the scene's save-data object with the shared repair burst.
class RepairTest : public StageTest {
 protected:
  static constexpr float kDt = 1.0f / 32.0f;  // 0.25 s is exactly 8 frames

  void SetUp() override {
    StageTest::SetUp();
    Object& storage = Unbuilt("Storage", {0, -50, 0});
    burst = &storage.AddComponent<ParticleSystem>();
    storage.AddComponent<Zem_Storage>().repair_part = burst;
    Build(storage);
  }

  Zem_Repair& MakePiece(bool withOutline, Quat brokenRotation = Quat(1, 0, 0, 0),
                        Quat fixedRotation = EulerDegrees({0, 90, 0})) {
    fixed = &Unbuilt("ChairFixed", {4, 0, 2}, nullptr, false);
    fixed->transform().SetLocalRotation(fixedRotation);
    Build(*fixed);
    Object& broken = Unbuilt("ChairBroken");
    broken.transform().SetLocalRotation(brokenRotation);
    if (withOutline) outline = &broken.AddComponent<Outline>();
    auto& r = broken.AddComponent<Zem_Repair>();
    r._NEW_ONE = fixed;
    Build(broken);
    Step(1, kDt);  // first run
    return r;
  }

  ParticleSystem* burst = nullptr;
  Object* fixed = nullptr;
  Outline* outline = nullptr;
};

TEST_F(RepairTest, OutlineIsOffUntilTheFurnitureStage) {
  MakePiece(true);
  EXPECT_FALSE(outline->enabled());
  Zem_State::DoAction("main", "start_trash");
  EXPECT_FALSE(outline->enabled());
  Zem_State::DoAction("main", "start_move");
  EXPECT_TRUE(outline->enabled());
}

// Without an outline the piece glides, reports and swaps all the same. The order at the end:
// burst moved and playing, then the report, and only after it the repaired form appears.
TEST_F(RepairTest, GlidesToTheRepairedPoseThenReportsBeforeTheRepairedFormAppears) {
  Zem_Repair& piece = MakePiece(false);
  Object& broken = piece.object();

  struct Witness {
    Object* fixed;
    ParticleSystem* burst;
    int calls = 0;
    bool fixedActive = true, burstPlaying = false;
    Vec3 burstAt{0};
    void OnRepair() {
      ++calls;
      fixedActive = fixed->activeSelf();
      burstPlaying = burst->IsPlaying();
      burstAt = burst->transform().position();
    }
  } w{fixed, burst};
  Zem_State::evt_rep_repair.Subscribe<&Witness::OnRepair>(&w);

  piece.Repair();  // first step at once: t = 1/8
  Step(3, kDt);    // t = 4/8
  EXPECT_TRUE(Near(broken.transform().position(), {2, 0, 1}));
  EXPECT_NEAR(ToEulerDegrees(broken.transform().rotation()).y, 45.0f, 0.01f);

  Step(4, kDt);  // t = 1: on the target pose, not yet reported
  EXPECT_TRUE(Near(broken.transform().position(), {4, 0, 2}));
  EXPECT_NEAR(ToEulerDegrees(broken.transform().rotation()).y, 90.0f, 0.01f);
  EXPECT_EQ(w.calls, 0);
  EXPECT_FALSE(fixed->activeSelf());

  Step(1, kDt);  // the step after the time ran out
  EXPECT_EQ(w.calls, 1);
  EXPECT_FALSE(w.fixedActive);
  EXPECT_TRUE(w.burstPlaying);
  EXPECT_TRUE(Near(w.burstAt, {4, 0, 2}));
  EXPECT_TRUE(fixed->activeSelf());
  EXPECT_TRUE(Near(fixed->transform().position(), {4, 0, 2}));  // moved nowhere
  EXPECT_EQ(Haptics::Recorded(), std::vector<HapticPulse>{HapticPulse::HeavyImpact});
  EXPECT_EQ(engine->Find("ChairBroken"), nullptr);
  EXPECT_EQ(LogCount("EVT: rep:repair"), 1);
}

// The glide blends the two rotations' components as they are and normalises: a target on
// the far side of the start (negative dot product) is reached the long way round. Only the
// exactly negated start, the same rotation, is not turned at all.
TEST_F(RepairTest, GlideTurnsAlongThePlainComponentBlend) {
  const Quat start = EulerDegrees({0, -30, -90});
  struct Case {
    const char* name;
    Quat broken, fixed;
    float turned;   // degrees swept over the whole glide
    float halfway;  // degrees from the start at t = 1/2
  };
  const Case cases[] = {
      {"quarter turn", Quat(1, 0, 0, 0), EulerDegrees({0, 90, 0}), 90.0f, 45.0f},
      {"second level chair (dot -0.18)", start, EulerDegrees({0, 180, 0}), 201.09f, 100.55f},
      {"negated start", start, -start, 0.0f, 0.0f},
  };
  auto angle = [](Quat a, Quat b) {  // of the turn from a to b, 0 to 180 degrees
    const Quat d = glm::inverse(a) * b;
    return 2.0f * glm::degrees(std::atan2(glm::length(Vec3(d.x, d.y, d.z)), std::fabs(d.w)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zem_Repair& piece = MakePiece(false, c.broken, c.fixed);
    Transform& tf = piece.object().transform();
    Quat last = tf.rotation();
    float turned = 0;
    piece.Repair();
    for (int frame = 1; frame <= 8; ++frame) {
      const Quat now = tf.rotation();
      ASSERT_TRUE(std::isfinite(now.w) && std::isfinite(now.x) && std::isfinite(now.y) && std::isfinite(now.z));
      turned += angle(last, now);
      last = now;
      if (frame == 4) EXPECT_NEAR(angle(c.broken, now), c.halfway, 0.1f);
      if (frame < 8) Step(1, kDt);
    }
    EXPECT_NEAR(turned, c.turned, 0.1f);
    EXPECT_NEAR(angle(tf.rotation(), c.fixed), 0.0f, 0.01f);
    Step(2, kDt);
    ASSERT_TRUE(fixed->activeSelf());
    fixed->Destroy();
    Step(1, kDt);
  }
}

// A second tap during the glide starts a second glide; the first to end repairs the piece
// and ends the other with it. Also when both taps come in the same frame.
TEST_F(RepairTest, ASecondTapDuringTheGlideStillReportsOnce) {
  for (int gapFrames : {0, 3}) {
    SCOPED_TRACE(gapFrames);
    Log::ClearCapture();
    Zem_Repair& piece = MakePiece(false);
    piece.Repair();
    Step(gapFrames, kDt);
    piece.Repair();
    Step(20, kDt);
    EXPECT_EQ(LogCount("EVT: rep:repair"), 1);
    EXPECT_EQ(engine->Find("ChairBroken"), nullptr);
    ASSERT_TRUE(fixed->activeSelf());
    fixed->Destroy();
    Step(1, kDt);
  }
}

}  // namespace
}  // namespace zem::test
