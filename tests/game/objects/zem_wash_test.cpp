#include <gtest/gtest.h>

#include "engine/core/graphics.hpp"
#include "engine/paint/paint.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_brush.hpp"
#include "game/objects/zem_brush_fx.hpp"
#include "game/objects/zem_dirty.hpp"

namespace zem::test {
namespace {

class WashTest : public StageTest {
 protected:
  // A 16 × 16 dirt texture on the 10-unit plane mesh, scaled as asked.
  Zem_Dirty& MakePatch(Vec3 scale, int maxCnt, const char* name = "Stain") {
    Object& o = Unbuilt(name);
    o.transform().SetLocalScale(scale);
    o.AddComponent<MeshRenderer>().mesh = MeshKind::Plane;
    auto& surface = o.AddComponent<PaintableSurface>();
    surface.width = surface.height = 16;
    surface.coverage = 1.0f;
    o.AddComponent<ChangedTexelCounter>();
    auto& d = o.AddComponent<Zem_Dirty>();
    d._MAX_CNT = maxCnt;
    Build(o);
    return d;
  }
  Zem_Brush& MakeBrush(Vec3 at, float radius) {
    Object& o = Unbuilt("Brush", at);
    o.AddComponent<SpherePainter>().radius = radius;
    auto& b = o.AddComponent<Zem_Brush>();
    Build(o);
    return b;
  }
};

// Figures are weighted by the fourth root of the local scale's volume factor: (16, 1, 1)
// doubles them, (2, 2, 2) multiplies them by 2^(3/4). The target is _MAX_CNT when it is 1 or
// more, else every texel the counter considers; the washed amount is not capped by it.
TEST_F(WashTest, PatchFiguresAreWeightedByTheirScale) {
  struct Row {
    Vec3 scale;
    int maxCnt;
    int (*target)(int total);  // expected, from the counter's total
    int weight;                // expected current = weight × count; 0: not an exact weight
  };
  const Row rows[] = {
      {{1, 1, 1}, 0, [](int total) { return total; }, 1},
      {{1, 1, 1}, -4, [](int total) { return total; }, 1},
      {{1, 1, 1}, 500, [](int) { return 500; }, 1},
      {{16, 1, 1}, 0, [](int total) { return 2 * total; }, 2},
      {{16, 1, 1}, 500, [](int) { return 1000; }, 2},
      {{2, 2, 2}, 500, [](int) { return 840; }, 0},  // floor(1.6818 × 500)
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.scale.x << "," << r.scale.y << " max " << r.maxCnt);
    Zem_Dirty& patch = MakePatch(r.scale, r.maxCnt);
    Zem_Brush& brush = MakeBrush({0, 0, 0}, 6.0f);
    Step();
    auto* counter = patch.object().GetComponent<ChangedTexelCounter>();
    ASSERT_GT(counter->total(), 0);
    ASSERT_GT(counter->count(), 0);  // the brush painted on its first frame
    EXPECT_EQ(patch.GetTarget(), r.target(counter->total()));
    if (r.weight > 0) {
      EXPECT_EQ(patch.GetCurrent(), r.weight * counter->count());
    }
    patch.object().Destroy();
    brush.object().Destroy();
    Step();
  }
}

TEST_F(WashTest, WashedAmountMayExceedASmallTarget) {
  Zem_Dirty& patch = MakePatch({1, 1, 1}, 1);
  MakeBrush({0, 0, 0}, 3.0f);
  Step();
  EXPECT_EQ(patch.GetTarget(), 1);
  EXPECT_GT(patch.GetCurrent(), 1);
}

// The brush paints wherever it is, every frame, with no finger needed.
TEST_F(WashTest, BrushPaintsEveryFrameWhereItStands) {
  Zem_Dirty& patch = MakePatch({1, 1, 1}, 0);
  Zem_Brush& brush = MakeBrush({-3, 0, -3}, 1.0f);
  Step();
  const int first = patch.GetCurrent();
  EXPECT_GT(first, 0);
  brush.transform().SetPosition({3, 0, 3});
  Step();
  EXPECT_GT(patch.GetCurrent(), first);
  brush.transform().SetPosition({0, 20, 0});  // out of reach
  const int after = patch.GetCurrent();
  Step();
  EXPECT_EQ(patch.GetCurrent(), after);
}

// The pose the brush is created with, whatever touch control did since; only while active.
// Foam runs while the brush takes dirt away, and stops a little after it has only clean floor
// under it.
TEST_F(WashTest, FoamRunsWhileTheBrushCleans) {
  MakePatch({0.2f, 1, 0.2f}, 0);
  Object& brush = Unbuilt("Brush", {0, 0, 0});
  brush.AddComponent<SpherePainter>().radius = 0.3f;
  brush.AddComponent<Zem_Brush>();
  Object& foam = Unbuilt("Foam", Vec3(0), &brush);
  auto& particles = foam.AddComponent<ParticleSystem>();
  particles.burstCount = 0;
  particles.rate = 60;
  particles.looping = true;
  auto& fx = brush.AddComponent<Zem_BrushFx>();
  fx._FOAM = &particles;
  fx._HOLD = 0.1f;
  Build(brush);
  Step(1);
  EXPECT_TRUE(particles.IsPlaying()) << "dirt under the brush";
  Step(2);
  EXPECT_TRUE(particles.IsPlaying()) << "held on for a moment";
  Step(6);  // the spot is clean: the brush has changed nothing for 0.1 s
  EXPECT_FALSE(particles.IsPlaying());
  EXPECT_GT(particles.AliveCount(), 0) << "the foam made meanwhile fades on its own";
  brush.transform().SetPosition({0.6f, 0, 0.6f});
  Step(1);
  EXPECT_TRUE(particles.IsPlaying()) << "onto dirt again";
  brush.transform().SetPosition({5, 0, 5});
  Step(8);
  EXPECT_FALSE(particles.IsPlaying()) << "beside the patch";
}

TEST_F(WashTest, BrushReturnsToItsStartingPoseWhenTheWashStageStarts) {
  Object& o = Unbuilt("Brush", {1, 2, 3});
  o.transform().SetLocalRotation(EulerDegrees({0, 30, 0}));
  auto& brush = o.AddComponent<Zem_Brush>();
  Build(o);
  Step();
  for (int level = 0; level < 2; ++level) {
    brush.transform().SetPose({7, 0, -2}, EulerDegrees({90, 0, 0}));
    Zem_State::DoAction("main", "start_wash");
    EXPECT_TRUE(Near(brush.transform().position(), {1, 2, 3}));
    EXPECT_TRUE(Near(ToEulerDegrees(brush.transform().rotation()), {0, 30, 0}, 1e-3f));
  }
  o.SetActive(false);
  brush.transform().SetPosition({7, 0, -2});
  Zem_State::DoAction("main", "start_wash");
  EXPECT_TRUE(Near(brush.transform().position(), {7, 0, -2}));
}

TEST_F(WashTest, EveryPatchIsRemovedWhenTheLevelIsWon) {
  MakePatch({1, 1, 1}, 0, "StainA");
  MakePatch({2, 1, 2}, 0, "StainB");
  Step();
  Zem_State::DoAction("main", "start_win");
  Step();
  EXPECT_EQ(engine->Find("StainA"), nullptr);
  EXPECT_EQ(engine->Find("StainB"), nullptr);
}

}  // namespace
}  // namespace zem::test
