// Particle options for confetti and foam: a palette of colours, air drag, a disc to start on,
// and growing in at birth.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/graphics.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

// Shared set-up for tests that start a burst with Play, move time on with Simulate and then read
// the particles directly.
class ParticlesTest : public SceneTest {
 protected:
  // Gravity is off so that drag alone changes a velocity, and lifetime jitter is off so that one
  // age means the same stage of fading for the whole burst.
  ParticleSystem& Make() {
    auto& ps = engine->CreateObject("Burst").AddComponent<ParticleSystem>();
    ps.burstCount = 200;
    ps.gravity = 0;
    ps.lifetimeJitter = 0;
    return ps;
  }
};

TEST_F(ParticlesTest, EachParticleTakesAPaletteColourAndTheSystemsFade) {
  ParticleSystem& ps = Make();
  ps.palette = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 0.5f}};
  ps.startColor = {1, 1, 1, 1};
  ps.endColor = {1, 1, 1, 0};
  ps.Play();
  std::set<std::uint16_t> used;
  for (const Particle& p : ps.particles()) {
    used.insert(p.paletteIndex);
    const Color c = ps.ColorOf(p);
    const Color& own = ps.palette[p.paletteIndex];
    EXPECT_EQ(Vec3(c), Vec3(own));
    EXPECT_FLOAT_EQ(c.w, own.w);
  }
  EXPECT_EQ(used.size(), 3u) << "every colour turns up in a burst of 200";
  // With the default lifetime, 0.5 s is half of the fade, so the alpha is halved and then
  // multiplied by the palette's own: 0.5 for red, 0.25 for blue.
  ps.Simulate(0.5f);
  for (const Particle& p : ps.particles()) EXPECT_NEAR(ps.ColorOf(p).w, 0.5f * ps.palette[p.paletteIndex].w, 1e-4f);
}

TEST_F(ParticlesTest, DragSlowsAndTheDiscSpreadsTheStart) {
  ParticleSystem& ps = Make();
  ps.startSpeed = 10;
  ps.drag = 2;
  ps.shapeRadius = 1.5f;
  ps.transform().SetPosition({3, 0, 0});
  ps.Play();
  float farthest = 0;
  for (const Particle& p : ps.particles()) {
    EXPECT_NEAR(p.position.y, 0, 1e-5f) << "on the disc, in the X–Z plane";
    farthest = std::max(farthest, glm::length(p.position - Vec3(3, 0, 0)));
  }
  EXPECT_LE(farthest, 1.5f + 1e-4f);
  // The lower bound shows that the radius is used, as particles starting at the centre would give
  // 0.
  EXPECT_GT(farthest, 1.2f);
  const float before = glm::length(ps.particles()[0].velocity);
  ps.Simulate(0.5f);
  // Drag 2 over 0.5 s leaves a factor of exp(-2 * 0.5), about 0.37.
  EXPECT_NEAR(glm::length(ps.particles()[0].velocity), before * std::exp(-1.0f), 1e-3f);
}

TEST_F(ParticlesTest, FadeInGrowsAParticleFromNothing) {
  ParticleSystem& ps = Make();
  ps.burstCount = 1;
  ps.lifetime = 1;
  ps.startSize = ps.endSize = 0.4f;
  ps.fadeIn = 0.2f;
  ps.Play();
  EXPECT_FLOAT_EQ(ps.SizeOf(ps.particles()[0]), 0);
  ps.Simulate(0.1f);
  // Age 0.1 is halfway through a fade-in of 0.2, so half of 0.4 shows. The lifetime of 1 makes
  // seconds and shares of life equal here.
  EXPECT_NEAR(ps.SizeOf(ps.particles()[0]), 0.2f, 1e-4f);
  ps.Simulate(0.3f);
  EXPECT_FLOAT_EQ(ps.SizeOf(ps.particles()[0]), 0.4f);
}

}  // namespace
}  // namespace zem::test
