#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "paint_fixture.hpp"

namespace zem::test {
namespace {

// One surface pose and a hit on or near it.
struct FootprintCase {
  std::string name;
  PatchSpec patch;
  Vec3 hit;
  float radius;
  float hardness = 1.0f;
};

void PrintTo(const FootprintCase& c, std::ostream* os) { *os << c.name; }

class FootprintTest : public PaintTest, public ::testing::WithParamInterface<FootprintCase> {};

// Every texel is checked against the sphere in world space, so a wrong mapping, a box that is
// too small (texels missing at the rim) or too large with a wrong distance test all show.
TEST_P(FootprintTest, ChangesExactlyTheTexelsInsideTheSphere) {
  const FootprintCase& c = GetParam();
  Patch p = MakePatch(c.patch);
  SpherePainter& brush = MakeBrush(c.radius);
  brush.hardness = c.hardness;
  p.surface->texture().ClearChanged();

  int changed = brush.PaintOn(*p.surface, HitAt(c.hit));

  const Texture& tex = p.surface->texture();
  const Texture& ref = p.surface->reference();
  const float margin = 1e-3f * c.radius;
  int inside = 0, outsideRing = 0, seen = 0, overThreshold = 0;
  int bx0 = tex.width(), by0 = tex.height(), bx1 = 0, by1 = 0;
  for (int y = 0; y < tex.height(); ++y)
    for (int x = 0; x < tex.width(); ++x) {
      float d = glm::length(p.surface->TexelToWorld(x, y) - c.hit);
      bool differs = std::memcmp(tex.texel(x, y), ref.texel(x, y), 4) != 0;
      if (differs) {
        ++seen;
        int diff = 0;
        for (int i = 0; i < 4; ++i) diff = std::max(diff, std::abs(int(tex.texel(x, y)[i]) - int(ref.texel(x, y)[i])));
        overThreshold += diff > 25;  // floor(0.1 × 255)
        bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x + 1), by1 = std::max(by1, y + 1);
      }
      if (d < c.radius - margin) {
        ++inside;
        EXPECT_TRUE(differs) << "inside texel (" << x << ", " << y << ") at " << d;
        if (d < c.radius * c.hardness - margin) {
          EXPECT_EQ(tex.texel(x, y)[3], 0) << "(" << x << ", " << y << ")";
        } else if (d > c.radius * (c.hardness + 1.0f) / 2 + margin && ref.texel(x, y)[3] >= 4) {
          // Halfway through the soft edge a stroke takes at most half the alpha.
          EXPECT_GT(tex.texel(x, y)[3], 0) << "(" << x << ", " << y << ") at " << d;
        }
      } else if (d > c.radius + margin) {
        if (d < c.radius * 1.5f) ++outsideRing;
        EXPECT_FALSE(differs) << "outside texel (" << x << ", " << y << ") at " << d;
      }
    }
  ASSERT_GT(inside, 20) << "the case paints too little to show anything";
  EXPECT_GT(outsideRing, 0) << "the case has no ring of texels just outside the brush";
  EXPECT_EQ(changed, seen);
  EXPECT_EQ(p.counter->count(), overThreshold);
  if (c.hardness == 1.0f) {
    EXPECT_EQ(overThreshold, seen);
  }
  // The changed region is the box of the changed texels.
  EXPECT_EQ(tex.changed().x0, bx0);
  EXPECT_EQ(tex.changed().y0, by0);
  EXPECT_EQ(tex.changed().x1, bx1);
  EXPECT_EQ(tex.changed().y1, by1);
}

PatchSpec Desc(MeshKind mesh, Vec3 pos, Vec3 euler, Vec3 scale, int w, int h) {
  PatchSpec s;
  s.mesh = mesh;
  s.position = pos;
  s.eulerDegrees = euler;
  s.scale = scale;
  s.width = w;
  s.height = h;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Surfaces, FootprintTest,
    ::testing::Values(
        FootprintCase{"QuadCentre", Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 64, 64), {0, 0, 0}, 0.2f},
        // About 50 texels across the radius: a box that is short at the rim shows here.
        FootprintCase{"QuadLargeBrush",
                      Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 256, 256),
                      {0.05f, 0.02f, 0.01f},
                      0.2f},
        // The soft edge still reaches the rim: texels there change, if only a little.
        FootprintCase{
            "QuadSoftBrush", Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 64, 64), {0, 0, 0}, 0.3f, 0.4f},
        FootprintCase{"QuadOffCentreAbovePlane",
                      Desc(MeshKind::Quad, {1, 2, 3}, {0, 0, 0}, {2, 2, 2}, 64, 64),
                      {1.3f, 1.8f, 3.15f},
                      0.4f},
        // Non-uniform scale: a world sphere is a narrow ellipse in texels along u.
        FootprintCase{
            "QuadScaled16x1", Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {16, 1, 1}, 256, 64), {3, 0.1f, 0}, 0.3f},
        FootprintCase{"QuadRotated", Desc(MeshKind::Quad, {0, 1, 0}, {30, 45, 10}, {3, 2, 1}, 96, 64),
                      Vec3(0, 1, 0) + EulerDegrees({30, 45, 10}) * Vec3(0.6f, -0.2f, 0.05f), 0.35f},
        FootprintCase{"PlaneCentre", Desc(MeshKind::Plane, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 128, 128), {0, 0, 0}, 1.0f},
        FootprintCase{"PlaneScaledAndRotated", Desc(MeshKind::Plane, {5, 0, 0}, {0, 30, 0}, {0.5f, 1, 2}, 64, 128),
                      Vec3(5, 0, 0) + EulerDegrees({0, 30, 0}) * Vec3(1.0f, 0.2f, -4.0f), 0.8f},
        // Half the brush hangs over the edge: the box is clipped, nothing wraps.
        FootprintCase{
            "QuadEdge", Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 64, 64), {0.5f, -0.5f, 0}, 0.2f}),
    [](const auto& info) { return info.param.name; });

TEST_F(PaintTest, ScaledQuadMapsTexelsAcrossTheScaledWidth) {
  Patch p = MakePatch(Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {16, 1, 1}, 64, 32));
  // Texel centres: x spans the 16 units of width, y the one unit of height.
  struct {
    int x, y;
    Vec3 world;
  } cases[] = {{0, 0, {-8 + 16 * 0.5f / 64, -0.5f + 0.5f / 32, 0}},
               {63, 31, {8 - 16 * 0.5f / 64, 0.5f - 0.5f / 32, 0}},
               {32, 16, {16 * 0.5f / 64, 0.5f / 32, 0}}};
  for (const auto& c : cases) {
    EXPECT_NEAR(glm::length(p.surface->TexelToWorld(c.x, c.y) - c.world), 0.0f, 1e-5f) << c.x << ", " << c.y;
    Vec2 back = p.surface->WorldToTexel(c.world + Vec3(0, 0, 0.7f));  // off the plane: projected
    EXPECT_NEAR(back.x, c.x + 0.5f, 1e-3f);
    EXPECT_NEAR(back.y, c.y + 0.5f, 1e-3f);
  }
  // A brush of radius 1 covers 2 of 16 units along u: 8 of 64 texel columns on the centre row.
  SpherePainter& brush = MakeBrush(1.0f);
  brush.PaintOn(*p.surface, HitAt({0, 0, 0}));
  int columns = 0;
  for (int x = 0; x < 64; ++x) columns += p.surface->texture().texel(x, 16)[3] == 0;
  EXPECT_EQ(columns, 8);
}

TEST_F(PaintTest, PlaneUvRunsAlongXAndZ) {
  Patch p = MakePatch(Desc(MeshKind::Plane, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 10, 10));
  EXPECT_NEAR(glm::length(p.surface->TexelToWorld(0, 0) - Vec3(-4.5f, 0, -4.5f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(p.surface->TexelToWorld(9, 0) - Vec3(4.5f, 0, -4.5f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::length(p.surface->TexelToWorld(0, 9) - Vec3(-4.5f, 0, 4.5f)), 0.0f, 1e-5f);
}

TEST_F(PaintTest, PaintingBesideThePatchChangesNothing) {
  Patch p = MakePatch(Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, 64, 64));
  SpherePainter& brush = MakeBrush(0.3f);
  HitCache cache;
  std::uint64_t version = p.surface->texture().version();
  const Vec3 misses[] = {
      {1.31f, 0, 0},     // beside the right edge, in the plane
      {-1.2f, 1.2f, 0},  // beyond a corner (inside the bounds sphere, outside the quad)
      {0, 0, 0.31f},     // above the centre, farther than the radius
      {0, 0, -5},        // far in front
  };
  for (Vec3 m : misses) {
    EXPECT_EQ(brush.PaintOn(*p.surface, HitAt(m)), 0) << m.x << ", " << m.y << ", " << m.z;
    cache.HandleHitPoint(brush.object(), false, 0, 1.0f, m, Quat(1, 0, 0, 0));
  }
  EXPECT_EQ(p.surface->texture().version(), version);
  EXPECT_EQ(p.surface->texture().pixels(), p.surface->reference().pixels());
  EXPECT_EQ(p.counter->count(), 0);
}

TEST_F(PaintTest, PaintingTheSameSpotTwiceCountsEachTexelOnce) {
  Patch p = MakePatch(Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 64, 64));
  SpherePainter& brush = MakeBrush(0.25f);
  brush.opacity = 0.6f;  // the second stroke still changes texels
  int first = brush.PaintOn(*p.surface, HitAt({0.1f, 0, 0}));
  int afterFirst = p.counter->count();
  int second = brush.PaintOn(*p.surface, HitAt({0.1f, 0, 0}));
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(afterFirst, first);
  EXPECT_EQ(p.counter->count(), afterFirst);
  // A stroke overlapping half of the first adds only the new texels.
  int third = brush.PaintOn(*p.surface, HitAt({-0.1f, 0, 0}));
  int fresh = p.counter->count() - afterFirst;
  EXPECT_GT(fresh, 0);
  EXPECT_LT(fresh, third);
}

TEST_F(PaintTest, PaintingEverythingBringsCountToTotal) {
  PatchSpec quad = Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {4, 4, 1}, 64, 64);
  quad.coverage = 0.6f;
  PatchSpec plane = Desc(MeshKind::Plane, {0, -1, 0}, {0, 0, 0}, {0.3f, 1, 0.3f}, 96, 48);
  plane.coverage = 0.35f;
  Patch a = MakePatch(quad, "A");
  Patch b = MakePatch(plane, "B");
  EXPECT_EQ(a.counter->total(), int(std::lround(0.6 * 64 * 64)));
  EXPECT_EQ(b.counter->total(), int(std::lround(0.35 * 96 * 48)));

  SpherePainter& brush = MakeBrush(5.0f);
  HitCache cache;
  cache.HandleHitPoint(brush.object(), false, 0, 1.0f, {0, 0, 0}, Quat(1, 0, 0, 0));
  EXPECT_EQ(a.counter->count(), a.counter->total());
  EXPECT_EQ(b.counter->count(), b.counter->total());
  EXPECT_FLOAT_EQ(a.counter->ratio(), 1.0f);
}

// Soft brushes at partial opacity, both blends, overlapping strokes: the running count must
// always equal a count from scratch.
TEST_F(PaintTest, IncrementalCountMatchesRecountAfterMixedStrokes) {
  PatchSpec desc = Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 20}, {3, 2, 1}, 80, 60);
  desc.coverage = 0.7f;
  Patch p = MakePatch(desc);
  auto& strict = p.object->AddComponent<ChangedTexelCounter>();  // a second watcher, stricter
  strict.threshold = 0.3f;
  strict.Recount();
  SpherePainter& brush = MakeBrush(0.4f);
  brush.hardness = 0.3f;
  brush.opacity = 0.35f;
  brush.color = {0.9f, 0.9f, 0.8f, 1.0f};
  for (int i = 0; i < 60; ++i) {
    brush.blend = i % 3 == 2 ? PaintBlend::Paint : PaintBlend::Erase;
    float a = float(i) * 0.7f;
    PaintHit hit = HitAt(EulerDegrees({0, 0, 20}) * Vec3(1.2f * std::cos(a), 0.8f * std::sin(a * 1.3f), 0.1f));
    hit.pressure = 0.5f + 0.5f * float(i % 2);
    brush.PaintOn(*p.surface, hit);
  }
  for (ChangedTexelCounter* counter : {p.counter, &strict}) {
    int running = counter->count();
    EXPECT_GT(running, 0);
    counter->Recount();
    EXPECT_EQ(counter->count(), running) << "threshold " << counter->threshold;
  }
  EXPECT_LT(strict.count(), p.counter->count());
}

TEST_F(PaintTest, RepeatedSoftStrokesEraseCompletely) {
  Patch p = MakePatch(Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 32, 32));
  SpherePainter& brush = MakeBrush(0.2f);
  brush.opacity = 0.2f;
  brush.hardness = 0.5f;
  for (int i = 0; i < 150; ++i) brush.PaintOn(*p.surface, HitAt({0, 0, 0}));
  EXPECT_EQ(p.surface->texture().texel(16, 16)[3], 0);
  // Near the rim the falloff is small but still wins in the end.
  EXPECT_EQ(p.surface->texture().texel(16 + 5, 16)[3], 0);
}

// Painting towards the reference colour brings texels back to "same": the count goes down,
// and always equals a brute-force comparison with the reference.
TEST_F(PaintTest, PaintBlendBackTowardsTheReferenceUncounts) {
  // The dirt's shading stays within this threshold, so one colour brings every texel back.
  PatchSpec desc = Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 32, 32);
  desc.threshold = 0.3f;
  Patch p = MakePatch(desc);
  Texture& tex = p.surface->texture();
  const Texture& ref = p.surface->reference();
  SpherePainter& eraser = MakeBrush(0.3f);
  eraser.PaintOn(*p.surface, HitAt({0, 0, 0}));
  int erased = p.counter->count();
  ASSERT_GT(erased, 0);

  const std::uint8_t* centre = ref.texel(16, 16);
  SpherePainter& painter = MakeBrush(0.3f, PaintBlend::Paint);
  painter.color = {centre[0] / 255.0f, centre[1] / 255.0f, centre[2] / 255.0f, centre[3] / 255.0f};
  painter.PaintOn(*p.surface, HitAt({0, 0, 0}));
  int stillDifferent = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int d = 0;
      for (int i = 0; i < 4; ++i) d = std::max(d, std::abs(int(tex.texel(x, y)[i]) - int(ref.texel(x, y)[i])));
      stillDifferent += d > 76;  // floor(0.3 × 255)
    }
  EXPECT_EQ(p.counter->count(), stillDifferent);
  EXPECT_EQ(p.counter->count(), 0);

  tex.ClearChanged();
  EXPECT_GT(p.surface->RestoreAll(), 0);
  EXPECT_EQ(p.counter->count(), 0);
  EXPECT_EQ(tex.pixels(), ref.pixels());
  EXPECT_FALSE(tex.changed().empty());
}

TEST_F(PaintTest, HitCacheHandsHitsOnlyToLivePaintersAndSurfaces) {
  Patch a = MakePatch(Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 32, 32), "A");
  Patch b = MakePatch(Desc(MeshKind::Quad, {3, 0, 0}, {0, 0, 0}, {1, 1, 1}, 32, 32), "B");
  Patch c = MakePatch(Desc(MeshKind::Quad, {-3, 0, 0}, {0, 0, 0}, {1, 1, 1}, 32, 32), "C");
  SpherePainter& brush = MakeBrush(0.2f);
  SpherePainter& off = brush.object().AddComponent<SpherePainter>();
  off.radius = 3.0f;
  off.SetEnabled(false);
  HitCache cache;
  auto hit = [&](Vec3 at, bool preview = false, float pressure = 1.0f) {
    cache.HandleHitPoint(brush.object(), preview, 0, pressure, at, Quat(1, 0, 0, 0));
  };

  hit({0, 0, 0}, true);
  EXPECT_EQ(a.counter->count(), 0);

  b.object->SetActive(false);
  c.object->Destroy();  // deferred, but out of reach at once
  for (Vec3 at : {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(-3, 0, 0)}) hit(at);
  int hitA = a.counter->count();
  EXPECT_GT(hitA, 0);
  EXPECT_LT(hitA, 32 * 32);  // the disabled large painter did not run
  EXPECT_EQ(b.counter->count(), 0);
  EXPECT_EQ(c.counter->count(), 0);

  b.object->SetActive(true);
  hit({3, 0, 0}, false, 0.0f);
  EXPECT_EQ(b.counter->count(), 0);
  hit({3, 0, 0});
  EXPECT_EQ(b.counter->count(), hitA);
  Step();
  EXPECT_EQ(engine->System<PaintSurfaces>().surfaces.size(), 2u);
}

TEST_F(PaintTest, BadBrushSettingsPaintNothing) {
  Patch p = MakePatch(Desc(MeshKind::Quad, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 32, 32));
  SpherePainter& brush = MakeBrush(0.3f);
  const float nan = std::nanf("");
  struct {
    float radius, opacity;
    Vec3 at;
  } cases[] = {{0.0f, 1, {0, 0, 0}}, {-1.0f, 1, {0, 0, 0}},  {nan, 1, {0, 0, 0}},    {INFINITY, 1, {0, 0, 0}},
               {0.3f, 0, {0, 0, 0}}, {0.3f, nan, {0, 0, 0}}, {0.3f, 1, {nan, 0, 0}}, {0.3f, 1, {INFINITY, 0, 0}}};
  for (const auto& c : cases) {
    brush.radius = c.radius;
    brush.opacity = c.opacity;
    EXPECT_EQ(brush.PaintOn(*p.surface, HitAt(c.at)), 0) << c.radius << " " << c.opacity << " " << c.at.x;
  }
  EXPECT_EQ(p.counter->count(), 0);
  // A zero-scale surface has no area to paint.
  p.object->transform().SetLocalScale({1, 0, 1});
  brush.radius = 0.3f;
  brush.opacity = 1;
  EXPECT_EQ(brush.PaintOn(*p.surface, HitAt({0, 0, 0})), 0);
}

}  // namespace
}  // namespace zem::test
