#include <gmock/gmock.h>

#include "physics_fixture.hpp"

namespace zem::test {
namespace {

using ::testing::FloatNear;

TEST_F(PhysicsTest, BoxFallsUnderGravityAndRestsOnFloor) {
  Floor();
  Object& box = Box("Box", {0, 3, 0}, {1, 1, 1}, Kind::Dynamic);

  // Semi-implicit Euler from rest: after n steps the drop is g dt^2 n(n+1)/2.
  Steps(25);
  EXPECT_NEAR(box.transform().position().y, 3.0f - 9.81f * kStep * kStep * 25 * 26 / 2, 1e-3f);

  Steps(150);
  Vec3 p = box.transform().position();
  EXPECT_NEAR(p.y, 0.5f, 0.03f);
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
  EXPECT_LT(glm::length(Body(box).velocity()), 0.05f);
}

TEST_F(PhysicsTest, KinematicBodyIgnoresGravityAndFollowsCodeSetPoses) {
  Floor();
  Object& lift = Box("Lift", {0, 2, 0}, {1, 1, 1}, Kind::Kinematic);
  Steps(30);
  EXPECT_EQ(lift.transform().position(), Vec3(0, 2, 0));

  lift.transform().SetPose({3, 4, 0}, EulerDegrees({0, 45, 0}));
  RaycastHit hit;
  ASSERT_TRUE(world().Raycast({3, 10, 0}, {0, -1, 0}, 20, hit));  // no step in between
  EXPECT_EQ(hit.transform, &lift.transform());
  EXPECT_NEAR(hit.point.y, 4.5f, 1e-3f);

  // A dynamic box dropped on it rests on it where code put it.
  Object& box = Box("Box", {3, 6, 0}, {0.5f, 0.5f, 0.5f}, Kind::Dynamic);
  Steps(120);
  EXPECT_EQ(lift.transform().position(), Vec3(3, 4, 0));
  EXPECT_NEAR(box.transform().position().y, 4.75f, 0.03f);
}

// A pose written by code straight after a step, with nothing reading the transform between
// the step's write-back and the write, still teleports the body; so does a second write.
TEST_F(PhysicsTest, PoseSetRightAfterAStepTeleportsTheBody) {
  Object& box = Box("Box", {0, 3, 0}, {1, 1, 1}, Kind::Dynamic);
  Body(box).SetUseGravity(false);
  Steps(1);
  box.transform().SetPosition({5, 1, 0});
  Steps(1);
  EXPECT_NEAR(box.transform().position().x, 5.0f, 1e-4f);
  EXPECT_NEAR(box.transform().position().y, 1.0f, 1e-4f);

  box.transform().SetPosition({-2, 4, 0});
  box.transform().SetRotation(EulerDegrees({0, 90, 0}));
  Steps(1);
  EXPECT_NEAR(box.transform().position().x, -2.0f, 1e-4f);
  EXPECT_NEAR(box.transform().position().y, 4.0f, 1e-4f);
  EXPECT_NEAR(ToEulerDegrees(box.transform().rotation()).y, 90.0f, 0.01f);
}

struct VelocityCase {
  const char* name;
  Vec3 distance;
  bool beforeEntering;  // velocity set before the body's first step
};

class VelocityStep : public PhysicsTest, public ::testing::WithParamInterface<VelocityCase> {};

TEST_P(VelocityStep, VelocityOfDistanceOverStepMovesBodyByDistance) {
  const VelocityCase& c = GetParam();
  Object& box = Box("Box", {0, 5, 0}, {1, 1, 1}, Kind::Dynamic);
  Body(box).SetUseGravity(false);
  if (!c.beforeEntering) Steps(1);
  Vec3 start = box.transform().position();
  Body(box).SetVelocity(c.distance / kStep);
  Steps(1);
  Vec3 moved = box.transform().position() - start;
  EXPECT_THAT(moved.x, FloatNear(c.distance.x, 1e-4f));
  EXPECT_THAT(moved.y, FloatNear(c.distance.y, 1e-4f));
  EXPECT_THAT(moved.z, FloatNear(c.distance.z, 1e-4f));
}

INSTANTIATE_TEST_SUITE_P(Cases, VelocityStep,
                         ::testing::Values(VelocityCase{"Small", {0.1f, 0, 0}, false},
                                           VelocityCase{"TwoUnits", {0, 0, -2}, false},
                                           VelocityCase{"Diagonal", {1.5f, 0.5f, 1}, false},
                                           VelocityCase{"SetBeforeEntering", {0.75f, 0, 0.25f}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WallCase {
  const char* name;
  float perStep;  // distance the body is steered by in every step
  bool sphere;
  bool colliderOnChild;
};

class WallStop : public PhysicsTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(WallStop, WallStopsSteeredBody) {
  const WallCase& c = GetParam();
  Box("Wall", {2, 0, 0}, {0.2f, 4, 4});  // faces at x = 1.9 and 2.1
  Object& item = engine->CreateObject("Item");
  auto& rb = item.AddComponent<Rigidbody>();
  rb.SetUseGravity(false);
  Object& holder = c.colliderOnChild ? engine->CreateObject("Part", &item) : item;
  if (c.sphere)
    holder.AddComponent<SphereCollider>().radius = 0.5f;
  else
    holder.AddComponent<BoxCollider>();
  for (int i = 0; i < 20; ++i) {
    rb.SetVelocity({c.perStep / kStep, 0, 0});
    Steps(1);
    ASSERT_LT(item.transform().position().x, 1.5f) << "step " << i;
  }
  EXPECT_GT(item.transform().position().x, 1.3f);
  EXPECT_LT(item.transform().position().x, 1.42f);
}

INSTANTIATE_TEST_SUITE_P(Cases, WallStop,
                         ::testing::Values(WallCase{"SlowBox", 0.1f, false, false},
                                           WallCase{"FastBox", 3.0f, false, false},
                                           WallCase{"FastSphere", 3.0f, true, false},
                                           WallCase{"FastBoxOnChild", 2.0f, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DeactivatingObjectRemovesItsBodyAndActivatingRestoresIt) {
  Object& floor = Floor();
  Object& box = Box("Box", {0, 0.5f, 0}, {1, 1, 1}, Kind::Dynamic);
  Steps(60);
  ASSERT_NEAR(box.transform().position().y, 0.5f, 0.03f);

  // Out of the world while inactive: not hit, not simulated, pose untouched.
  box.SetActive(false);
  RaycastHit hit;
  ASSERT_TRUE(world().Raycast({0, 5, 0}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.transform, &floor.transform());
  box.transform().SetPosition({0, 3, 0});
  Steps(30);
  EXPECT_EQ(box.transform().position(), Vec3(0, 3, 0));

  // Back in at the pose code gave it; the floor going away lets it fall.
  box.SetActive(true);
  ASSERT_TRUE(world().Raycast({0, 5, 0}, {0, -1, 0}, 10, hit));
  EXPECT_EQ(hit.transform, &box.transform());
  Steps(100);
  EXPECT_NEAR(box.transform().position().y, 0.5f, 0.03f);
  floor.SetActive(false);
  Steps(30);
  EXPECT_LT(box.transform().position().y, -0.5f);
}

TEST_F(PhysicsTest, ChildCollidersFormOneCompoundBody) {
  Floor();
  // A dumbbell: two child boxes 2 apart under one body; it rests level on both ends.
  Object& bell = engine->CreateObject("Bell");
  bell.transform().SetPosition({0, 2, 0});
  bell.AddComponent<Rigidbody>();
  Box("Left", {-1, 2, 0}, {0.5f, 0.5f, 0.5f}, Kind::Static, &bell);
  Box("Right", {1, 2, 0}, {0.5f, 0.5f, 0.5f}, Kind::Static, &bell);
  // A child with its own body is not part of the compound.
  Object& loose = Box("Loose", {5, 2, 0}, {0.5f, 0.5f, 0.5f}, Kind::Dynamic, &bell);
  EXPECT_EQ(Shape(*bell.Find("Left")).attachedRigidbody(), &Body(bell));
  EXPECT_EQ(Shape(loose).attachedRigidbody(), &Body(loose));

  Steps(150);
  EXPECT_NEAR(bell.transform().position().y, 0.25f, 0.03f);
  EXPECT_NEAR(bell.Find("Left")->transform().position().y, 0.25f, 0.03f);
  EXPECT_NEAR(bell.Find("Right")->transform().position().y, 0.25f, 0.03f);
  EXPECT_NEAR(loose.transform().position().y, 0.25f, 0.03f);
  EXPECT_NEAR(loose.transform().position().x, 5.0f, 0.01f);

  // A floating static box put under a body joins it and falls with it; taken out again, it
  // stays where it was left.
  Object& lid = Box("Lid", {-6, 5, 0}, {1, 1, 1});
  Object& crate = engine->CreateObject("Crate");
  crate.transform().SetPosition({-6, 8, 0});
  crate.AddComponent<Rigidbody>();
  Steps(10);
  EXPECT_EQ(lid.transform().position().y, 5.0f);
  lid.SetParent(&crate);
  lid.transform().SetLocalPosition({0, 0, 0});
  Steps(150);
  EXPECT_NEAR(lid.transform().position().y, 0.5f, 0.03f);
  Vec3 rest = lid.transform().position();
  lid.SetParent(nullptr);  // keeps the local pose: put it back where it lay
  lid.transform().SetPosition(rest);
  crate.transform().SetPosition({-6, 8, 0});
  Steps(20);
  EXPECT_NEAR(lid.transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, ModeSwitchesKeepTheRulesOfEachMode) {
  Floor();
  Object& item = Box("Item", {0, 2, 0}, {1, 1, 1}, Kind::Dynamic);
  Rigidbody& rb = Body(item);
  Steps(5);
  ASSERT_LT(item.transform().position().y, 2.0f);

  // Kinematic: stops where it is; code moves it up without it gaining any speed.
  rb.SetKinematic(true);
  Vec3 held = item.transform().position();
  Steps(10);
  EXPECT_EQ(item.transform().position(), held);
  item.transform().SetPosition({0, 5, 0});
  Steps(1);

  // Dynamic without gravity: floats still, then moves by the velocity it is given.
  rb.SetKinematic(false);
  rb.SetUseGravity(false);
  Steps(10);
  EXPECT_NEAR(item.transform().position().y, 5.0f, 1e-4f);
  rb.SetVelocity({1, 0, 0});
  Steps(10);
  EXPECT_NEAR(item.transform().position().x, 0.2f, 1e-3f);

  // Gravity back on: it falls and lands.
  rb.SetUseGravity(true);
  Steps(150);
  EXPECT_NEAR(item.transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, BadValuesAreRejectedWithoutBreakingTheBody) {
  Floor();
  Object& box = Box("Box", {0, 2, 0}, {1, 1, 1}, Kind::Dynamic);
  Rigidbody& rb = Body(box);
  rb.SetMass(-3);
  rb.SetMass(std::numeric_limits<float>::quiet_NaN());
  rb.SetVelocity({std::numeric_limits<float>::infinity(), 0, 0});
  EXPECT_EQ(rb.mass(), 1.0f);
  EXPECT_EQ(LogCount("Rigidbody: velocity is not finite; ignored"), 1);
  static_cast<BoxCollider&>(Shape(box)).size = {0, -1, std::numeric_limits<float>::quiet_NaN()};
  Steps(120);
  Vec3 p = box.transform().position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_GT(p.y, 0.0f);  // a degenerate box still rests on the floor
}

TEST_F(PhysicsTest, FixedJointHoldsBodiesUntilClearedOrDisabled) {
  Object& a = Box("A", {0, 5, 0}, {1, 1, 1}, Kind::Dynamic);
  Object& b = Box("B", {2, 5, 0}, {1, 1, 1}, Kind::Dynamic);
  auto& joint = a.AddComponent<FixedJoint>();

  // Fixed to the world: A hangs where it is while B falls.
  Steps(30);
  EXPECT_NEAR(a.transform().position().y, 5.0f, 0.02f);
  EXPECT_LT(b.transform().position().y, 4.0f);

  // Fixed to B: they fall together, keeping their offset.
  b.transform().SetPosition({2, 5, 0});
  Body(b).SetVelocity({0, 0, 0});
  joint.SetConnectedBody(&Body(b));
  EXPECT_EQ(joint.connectedBody(), &Body(b));
  Steps(20);
  Vec3 offset = b.transform().position() - a.transform().position();
  EXPECT_LT(a.transform().position().y, 4.5f);
  EXPECT_NEAR(offset.x, 2.0f, 0.05f);
  EXPECT_NEAR(offset.y, 0.0f, 0.05f);

  // Cleared: back to the world, A stops falling.
  joint.SetConnectedBody(nullptr);
  Steps(5);
  float y = a.transform().position().y;
  Steps(20);
  EXPECT_NEAR(a.transform().position().y, y, 0.05f);

  // Disabled: A falls freely.
  joint.SetEnabled(false);
  Steps(30);  // free fall from rest drops 1.8 in 30 steps
  EXPECT_LT(a.transform().position().y, y - 1.0f);

  // Destroying the connected body clears the link.
  joint.SetConnectedBody(&Body(b));
  b.Destroy();
  Steps(1);
  EXPECT_EQ(joint.connectedBody(), nullptr);
}

}  // namespace
}  // namespace zem::test
