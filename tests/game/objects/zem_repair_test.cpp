#include "game/objects/zem_repair.hpp"

#include <gtest/gtest.h>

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

  Zem_Repair& MakePiece(bool withOutline) {
    fixed = &Unbuilt("ChairFixed", {4, 0, 2}, nullptr, false);
    fixed->transform().SetLocalRotation(EulerDegrees({0, 90, 0}));
    Build(*fixed);
    Object& broken = Unbuilt("ChairBroken");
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
