#include <gtest/gtest.h>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/physics/physics.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_bin_catch.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_markers.hpp"

namespace zem::test {
namespace {

class BinCatchTest : public StageTest {
 protected:
  // A bin scaled like the shipped ones, its mouth 0.7 above its centre.
  Zem_BinCatch& MakeBin(Vec3 at) {
    Object& b = Unbuilt("Bin", at);
    b.transform().SetLocalScale({1.3f, 0.7f, 1.3f});
    b.AddComponent<MeshRenderer>();
    Object& mouth = Unbuilt("Mouth", {0, 1, 0}, &b);
    b.AddComponent<Zem_Box>()._PART = &mouth.AddComponent<ParticleSystem>();
    auto& c = b.AddComponent<Zem_BinCatch>();
    c._HEIGHT = 5.4f;
    c._SIZE = {0.9f, 2.4f, 0.9f};
    Build(b);
    return c;
  }
  // The world box of a collider on an unrotated object.
  static void WorldBox(const BoxCollider& c, Vec3& lo, Vec3& hi) {
    const Vec3 centre = c.transform().TransformPoint(c.center), half = c.size * c.transform().lossyScale() * 0.5f;
    lo = centre - half;
    hi = centre + half;
  }
};

// From straight above the mouth to where the camera's line of sight through the mouth meets
// the held height, padded.
TEST_F(BinCatchTest, SpansFromAboveTheMouthToTheLineOfSight) {
  Object& cam = engine->CreateObject("Camera");
  cam.transform().SetPosition({0, 18, -11});
  cam.AddComponent<Camera>();
  Zem_BinCatch& c = MakeBin({1.8f, 0.7f, -3.4f});
  Step();
  const Vec3 mouth(1.8f, 1.4f, -3.4f), eye(0, 18, -11);
  const Vec3 sight = eye + (mouth - eye) * ((18 - 5.4f) / (18 - 1.4f));
  EXPECT_NEAR(glm::distance(c.sightPoint(), sight), 0, 1e-4f);
  Vec3 lo, hi;
  ASSERT_NE(c.area(), nullptr);
  EXPECT_TRUE(c.area()->isTrigger);
  WorldBox(*c.area(), lo, hi);
  EXPECT_NEAR(lo.x, sight.x - 0.45f, 1e-3f);
  EXPECT_NEAR(hi.x, mouth.x + 0.45f, 1e-3f);
  EXPECT_NEAR(lo.z, sight.z - 0.45f, 1e-3f);
  EXPECT_NEAR(hi.z, mouth.z + 0.45f, 1e-3f);
  EXPECT_NEAR(lo.y, 5.4f - 1.2f, 1e-3f);
  EXPECT_NEAR(hi.y, 5.4f + 1.2f, 1e-3f);

  // The camera moves: the box follows at the next step.
  cam.transform().SetPosition({0, 18, -20});
  Step();
  EXPECT_LT(c.sightPoint().z, sight.z);
}

// With a drag plane below the mouth the box also reaches to where a finger on the mouth meets
// the plane, beyond the mouth as the camera sees it.
TEST_F(BinCatchTest, ReachesWhereAFingerOnTheMouthMeetsTheDragPlane) {
  Object& cam = engine->CreateObject("Camera");
  cam.transform().SetPosition({0, 18, -11});
  cam.AddComponent<Camera>();
  Object& plane = Unbuilt("DragPlane", {0, 0.5f, 0});
  plane.AddComponent<Zem_HitTarget>();
  Build(plane);
  Zem_BinCatch& c = MakeBin({1.8f, 0.7f, -3.4f});
  Step();
  const Vec3 mouth(1.8f, 1.4f, -3.4f), eye(0, 18, -11);
  const Vec3 sight = eye + (mouth - eye) * ((18 - 5.4f) / (18 - 1.4f));
  const Vec3 finger = eye + (mouth - eye) * ((18 - 0.5f) / (18 - 1.4f));
  ASSERT_GT(finger.z, mouth.z);
  Vec3 lo, hi;
  WorldBox(*c.area(), lo, hi);
  EXPECT_NEAR(lo.x, sight.x - 0.45f, 1e-3f);
  EXPECT_NEAR(lo.z, sight.z - 0.45f, 1e-3f);
  EXPECT_NEAR(hi.x, finger.x + 0.45f, 1e-3f);
  EXPECT_NEAR(hi.z, finger.z + 0.45f, 1e-3f);
  EXPECT_NEAR(lo.y, 5.4f - 1.2f, 1e-3f);
}

TEST_F(BinCatchTest, WithoutACameraItStandsOverTheMouth) {
  Zem_BinCatch& c = MakeBin({-1, 0.7f, 2});
  Step();
  EXPECT_NEAR(glm::distance(c.sightPoint(), Vec3(-1, 5.4f, 2)), 0, 1e-4f);
  Vec3 lo, hi;
  WorldBox(*c.area(), lo, hi);
  EXPECT_NEAR(lo.x, -1.45f, 1e-3f);
  EXPECT_NEAR(hi.z, 2.45f, 1e-3f);
}

}  // namespace
}  // namespace zem::test
