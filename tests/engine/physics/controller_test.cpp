#include "physics_fixture.hpp"

namespace zem::test {
namespace {

// A 0.5-radius, 2-high capsule at the origin with walls to build corners from.
class ControllerTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    mover_ = &engine->CreateObject("Brush");
    cc_ = &mover_->AddComponent<CharacterController>();
  }
  Vec3 pos() const { return mover_->transform().position(); }

  Object* mover_ = nullptr;
  CharacterController* cc_ = nullptr;
};

TEST_F(ControllerTest, StopsAtWallAndSlidesAlongIt) {
  Box("Wall", {2, 0, 0}, {1, 4, 20});  // face at x = 1.5
  EXPECT_TRUE(cc_->Move({5, 0, 1}));
  EXPECT_NEAR(pos().x, 1.5f - 0.5f - cc_->skinWidth, 0.01f);
  EXPECT_NEAR(pos().z, 1.0f, 0.01f);  // the part along the wall is kept
  EXPECT_NEAR(pos().y, 0.0f, 1e-4f);

  // Along the wall and away from it: nothing in the way.
  EXPECT_FALSE(cc_->Move({0, 0, 2}));
  EXPECT_NEAR(pos().z, 3.0f, 1e-4f);
  EXPECT_FALSE(cc_->Move({-1, 0, 0}));
  EXPECT_NEAR(pos().x, 1.5f - 0.5f - cc_->skinWidth - 1.0f, 0.01f);
}

TEST_F(ControllerTest, StopsInCornerWithoutPassingEitherWall) {
  Box("East", {2, 0, 0}, {1, 4, 20});
  Box("North", {0, 0, 2}, {20, 4, 1});
  for (int i = 0; i < 5; ++i) cc_->Move({3, 0, 3});
  EXPECT_NEAR(pos().x, 1.0f - cc_->skinWidth, 0.02f);
  EXPECT_NEAR(pos().z, 1.0f - cc_->skinWidth, 0.02f);
}

TEST_F(ControllerTest, SkipsTriggersAndItsOwnParts) {
  Object& zone = Box("Zone", {2, 0, 0}, {1, 4, 4});
  Shape(zone).isTrigger = true;
  Box("Handle", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, Kind::Static, mover_);
  EXPECT_FALSE(cc_->Move({4, 0, 0}));
  EXPECT_NEAR(pos().x, 4.0f, 1e-4f);
}

TEST_F(ControllerTest, TeleportsWithItsTransformAndIsNeverPushedOrDropped) {
  Box("Wall", {2, 0, 0}, {1, 4, 20});
  mover_->transform().SetPosition({4, 0, 0});  // beyond the wall now
  EXPECT_FALSE(cc_->Move({2, 0, 0}));
  EXPECT_NEAR(pos().x, 6.0f, 1e-4f);

  // A crate dropped on it lands on the capsule; the capsule stays put, with no gravity.
  Object& crate = Box("Crate", {6, 3, 0}, {0.5f, 0.5f, 0.5f}, Kind::Dynamic);
  Steps(60);
  EXPECT_EQ(pos(), Vec3(6, 0, 0));
  EXPECT_NEAR(crate.transform().position().y, 1.25f, 0.05f);
}

// A pose set by code right after a Move, with no read in between, is where the capsule is
// for everything else: a crate dropped there lands on it instead of falling through.
TEST_F(ControllerTest, PoseSetRightAfterAMoveTeleportsIt) {
  EXPECT_FALSE(cc_->Move({1, 1, 0}));
  mover_->transform().SetPosition({6, 1, 0});
  Object& crate = Box("Crate", {6, 4, 0}, {0.5f, 0.5f, 0.5f}, Kind::Dynamic);
  Steps(80);
  EXPECT_EQ(pos(), Vec3(6, 1, 0));
  EXPECT_NEAR(crate.transform().position().y, 2.25f, 0.05f);
  EXPECT_NEAR(crate.transform().position().x, 6.0f, 0.3f);
}

TEST_F(ControllerTest, DisabledControllerDoesNotMove) {
  cc_->SetEnabled(false);
  EXPECT_FALSE(cc_->Move({1, 0, 0}));
  EXPECT_EQ(pos(), Vec3(0, 0, 0));
}

}  // namespace
}  // namespace zem::test
