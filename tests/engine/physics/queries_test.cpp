/*
 * Casts rays through small scenes and checks the hits, then steps bodies into one another and
 * checks the contact events they raise. The RaycastTest cases share one row of boxes and never
 * step the world: a query picks up the poses and sizes code has just set, except inside a
 * QueryBatch, which keeps the state it began with. The contact tests do need steps, because events
 * arrive while frames run. There ContactLog components record what each object hears, and a log's
 * reaction may change the scene during delivery.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "physics_fixture.hpp"

namespace zem::test {
namespace {

// Three boxes along +x: a static one, a trigger, and one child part of a two-part body.
class RaycastTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    near_ = &Box("Near", {2, 0, 0}, {1, 1, 1});
    trigger_ = &Box("Trigger", {5, 0, 0}, {1, 2, 2});
    // Faces at x = 4.5 and 5.5. The flag is set after creation, and the first query already
    // honours it.
    Shape(*trigger_).isTrigger = true;
    Object& cart = engine->CreateObject("Cart");
    // Placed before its parts are made: Box takes world positions, and moving the cart afterwards
    // would carry the parts along.
    cart.transform().SetPosition({9, 0, 0});
    cart.AddComponent<Rigidbody>().SetKinematic(true);
    // Static here means without a Rigidbody of its own, which makes the box a part of the cart's
    // body.
    far_ = &Box("Front", {8.5f, 0, 0}, {1, 1, 1}, Kind::Static, &cart);  // faces at 8 and 9
    Box("Back", {11, 0, 0}, {1, 1, 1}, Kind::Static, &cart);
    Box("Above", {5, 5, 0}, {1, 1, 1});  // off the ray
  }

  static std::vector<RaycastHit> ByDistance(std::vector<RaycastHit> hits) {
    // Sorting keeps the checks that index into several hits independent of the order in which
    // RaycastAll returns them.
    std::stable_sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.distance < b.distance; });
    return hits;
  }

  Object* near_ = nullptr;
  Object* trigger_ = nullptr;
  Object* far_ = nullptr;
};

TEST_F(RaycastTest, AllHitsAlongLineHaveTheirPointsNormalsAndDistances) {
  // The direction has length 2, yet maxDistance is in world units. Scaled by the direction it
  // would reach x = 20.4 and also hit the cart's back part, whose face is at 10.5; three hits show
  // that it does not.
  auto hits = ByDistance(world().RaycastAll({0, 0, 0}, {2, 0, 0}, 10.2f));  // direction need not be unit
  ASSERT_EQ(hits.size(), 3u);
  struct Expect {
    Object* object;
    float distance;
  } expected[] = {{near_, 1.5f}, {trigger_, 4.5f}, {far_, 8.0f}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].object->name());
    EXPECT_EQ(hits[i].collider, &Shape(*expected[i].object));
    EXPECT_EQ(hits[i].transform, &expected[i].object->transform());
    EXPECT_NEAR(hits[i].distance, expected[i].distance, 2e-3f);
    // The ray starts at the origin and runs along +x, so a hit's x equals its distance.
    EXPECT_NEAR(hits[i].point.x, expected[i].distance, 2e-3f);
    EXPECT_NEAR(hits[i].point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hits[i].normal.x, -1.0f, 1e-3f);
  }
  // The back part of the cart lies past maxDistance; a longer ray reaches it too.
  EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 20).size(), 4u);

  RaycastHit nearest;
  ASSERT_TRUE(world().Raycast({0, 0, 0}, {1, 0, 0}, 20, nearest));
  EXPECT_EQ(nearest.collider, &Shape(*near_));
}

TEST_F(RaycastTest, TriggersIgnoredLayerAndDisabledCollidersDropOut) {
  world().queriesHitTriggers = false;
  auto hits = ByDistance(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f));
  ASSERT_EQ(hits.size(), 2u);
  // Sorted, the near box is first and the cart's front part second.
  EXPECT_EQ(hits[1].transform, &far_->transform());

  world().queriesHitTriggers = true;
  // The layer drops the near box and the disabled collider drops the cart's front part, which
  // leaves the trigger alone.
  near_->SetLayer(kIgnoreRaycastLayer);
  Shape(*far_).SetEnabled(false);
  hits = world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].transform, &trigger_->transform());

  Shape(*far_).SetEnabled(true);
  // The trigger and the cart's front part; the near box is still on the ignored layer.
  EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f).size(), 2u);
}

TEST_F(RaycastTest, CodeMovesAndResizesReachTheNextRay) {
  // Moved far off the line, and a size change picked up without any step in between.
  near_->transform().SetPosition({2, 10, 0});
  static_cast<BoxCollider&>(Shape(*trigger_)).size = {3, 2, 2};  // front face now at 3.5
  auto hits = ByDistance(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_NEAR(hits[0].distance, 3.5f, 2e-3f);
  EXPECT_EQ(hits[0].transform, &trigger_->transform());

  // The kinematic cart moved by code takes both parts along.
  engine->Find("Cart")->transform().SetPosition({9, 0, 3});
  // Only the cart's parts reach z = 3: the trigger, 2 deep around z = 0, ends at z = 1.
  hits = world().RaycastAll({0, 0, 3}, {1, 0, 0}, 20);
  ASSERT_EQ(hits.size(), 2u);
  for (auto& h : hits) EXPECT_EQ(h.transform->object().parent(), engine->Find("Cart"));
}

TEST_F(RaycastTest, ABatchSyncsOnceAndTheNextQueryAfterItSeesChanges) {
  {
    // The batch lasts as long as this object. Ending the nested one must not end it, which the
    // unchanged count after the later move confirms.
    const PhysicsWorld::QueryBatch outer(world());
    EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f).size(), 3u);
    {
      const PhysicsWorld::QueryBatch inner(world());  // nested: the outer one still holds
      EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f).size(), 3u);
    }
    near_->transform().SetPosition({2, 10, 0});  // against the batch's terms: not seen yet
    EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f).size(), 3u);
  }
  EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f).size(), 2u) << "the move made in the batch";
  near_->transform().SetPosition({2, 0, 0});
  {
    // The near box was put back outside a batch. Without a sync at the start of this one the ray
    // would still find 2 hits.
    const PhysicsWorld::QueryBatch again(world());
    EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 10.2f).size(), 3u) << "a new batch syncs first";
  }
}

struct ShapeRayCase {
  const char* name;
  Vec3 origin, direction;
  float distance;  // < 0: no hit
  Vec3 normal;
};

class ShapeRays : public PhysicsTest, public ::testing::WithParamInterface<ShapeRayCase> {};

// One of each shape at the origin, posed so the ray meets what a scale or rotation made
// of it: a 2x1x1 box turned upright, a sphere scaled to radius 1, a capsule 2 high.
TEST_P(ShapeRays, RayMeetsShapeWhereItsSurfaceIs) {
  const ShapeRayCase& c = GetParam();
  Object& o = engine->CreateObject("Shape");
  // The start of the case name picks the shape. A new case must begin with Box or Sphere to get
  // one of those; any other name gets a capsule.
  std::string kind = c.name;
  if (kind.rfind("Box", 0) == 0) {
    o.AddComponent<BoxCollider>().size = {2, 1, 1};
    // A quarter turn about z makes the box 1 wide and 2 high: a ray from x = -5 meets it at -0.5
    // after 4.5, one from y = 5 meets the top at 1 after 4.
    o.transform().SetRotation(EulerDegrees({0, 0, 90}));
  } else if (kind.rfind("Sphere", 0) == 0) {
    o.AddComponent<SphereCollider>().radius = 0.5f;
    o.transform().SetLocalScale({2, 2, 2});
  } else {
    // The expected values rest on the default capsule having radius 0.5 and height 2, so its upper
    // cap is centred at y = 0.5.
    o.AddComponent<CapsuleCollider>();
  }
  auto hits = world().RaycastAll(c.origin, c.direction, 50);
  if (c.distance < 0) {
    EXPECT_TRUE(hits.empty());
    return;
  }
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].distance, c.distance, 1e-4f);
  // The expected point is derived from the unit direction and the expected distance, so the table
  // needs no separate column for it.
  EXPECT_NEAR(glm::length(hits[0].point - (c.origin + glm::normalize(c.direction) * c.distance)), 0.0f, 1e-4f);
  EXPECT_NEAR(glm::length(hits[0].normal - c.normal), 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapeRays,
                         ::testing::Values(ShapeRayCase{"BoxNarrowSide", {-5, 0, 0}, {1, 0, 0}, 4.5f, {-1, 0, 0}},
                                           ShapeRayCase{"BoxLongSide", {0, 5, 0}, {0, -1, 0}, 4.0f, {0, 1, 0}},
                                           ShapeRayCase{"BoxMissed", {-5, 1.2f, 0}, {1, 0, 0}, -1, {}},
                                           ShapeRayCase{"BoxFromInside", {0, 0.5f, 0}, {1, 0, 0}, -1, {}},
                                           ShapeRayCase{"SphereCentre", {-5, 0, 0}, {1, 0, 0}, 4.0f, {-1, 0, 0}},
                                           ShapeRayCase{
                                               "SphereOffCentre", {-5, 0.6f, 0}, {1, 0, 0}, 4.2f, {-0.8f, 0.6f, 0}},
                                           ShapeRayCase{"SphereFromInside", {0, 0, 0.5f}, {0, 0, 1}, -1, {}},
                                           ShapeRayCase{"CapsuleSide", {-5, 0, 0}, {1, 0, 0}, 4.5f, {-1, 0, 0}},
                                           ShapeRayCase{"CapsuleTop", {0, 5, 0}, {0, -1, 0}, 4.0f, {0, 1, 0}},
                                           ShapeRayCase{"CapsuleCap", {-5, 0.8f, 0}, {1, 0, 0}, 4.6f, {-0.8f, 0.6f, 0}},
                                           ShapeRayCase{"CapsuleFromBelow", {0, -3, 0}, {0, 1, 0}, 2.0f, {0, -1, 0}},
                                           ShapeRayCase{"CapsuleFromInside", {0, 0.9f, 0}, {0, 1, 0}, -1, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RaycastTest, DegenerateRaysFindNothing) {
  EXPECT_TRUE(world().RaycastAll({0, 0, 0}, {0, 0, 0}, 10).empty());
  EXPECT_TRUE(world().RaycastAll({0, 0, 0}, {1, 0, 0}, 0).empty());
  EXPECT_TRUE(world().RaycastAll({0, 0, 0}, {1, 0, 0}, -5).empty());
  EXPECT_TRUE(world().RaycastAll({std::numeric_limits<float>::quiet_NaN(), 0, 0}, {1, 0, 0}, 10).empty());
  // Infinity is a valid length, unlike zero, a negative number or NaN in the origin; it finds the
  // same four colliders as a ray of 20.
  EXPECT_EQ(world().RaycastAll({0, 0, 0}, {1, 0, 0}, std::numeric_limits<float>::infinity()).size(), 4u);
}

// --- contacts ----------------------------------------------------------------------------

TEST_F(PhysicsTest, ContactBeginFiresOncePerPairAndAgainAfterSeparation) {
  Object& floor = Floor();
  Object& box = Box("Box", {0, 2, 0}, {1, 1, 1}, Kind::Dynamic);
  auto& floorLog = floor.AddComponent<ContactLog>();
  auto& boxLog = box.AddComponent<ContactLog>();

  // The count stays at 1 through some 160 steps of lying on the floor: lasting contact raises no
  // further begin.
  Steps(200);  // lands, settles, falls asleep
  ASSERT_EQ(floorLog.contacts.size(), 1u);
  ASSERT_EQ(boxLog.contacts.size(), 1u);
  EXPECT_EQ(floorLog.contacts[0].other, &box);
  EXPECT_EQ(floorLog.contacts[0].otherCollider, &Shape(box));
  EXPECT_EQ(boxLog.contacts[0].other, &floor);
  EXPECT_EQ(boxLog.contacts[0].otherCollider, &Shape(floor));

  box.transform().SetPosition({0, 3, 0});
  // From y = 3 the box has 2.5 to fall, about 36 steps. After 10 it has dropped only some 0.2, and
  // the 100 that follow are enough to land.
  Steps(10);
  EXPECT_EQ(floorLog.contacts.size(), 1u);  // in the air
  Steps(100);
  EXPECT_EQ(floorLog.contacts.size(), 2u);
  EXPECT_EQ(boxLog.contacts.size(), 2u);
}

struct PairCase {
  const char* name;
  bool moverKinematic;
  PhysicsTest::Kind target;
  bool targetTrigger;
};

class ContactPairs : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

// A mover pushed by code or by velocity into a target: both sides hear of it once, the
// target's trigger flag only decides whether it pushes back.
TEST_P(ContactPairs, MoverAndTargetBothReportTheirFirstTouch) {
  const PairCase& c = GetParam();
  // The target's near face is at x = 2.5 and the mover is 1 wide, so they touch when the mover's
  // centre reaches x = 2.
  Object& target = Box("Target", {3, 0, 0}, {1, 1, 1}, c.target);
  Shape(target).isTrigger = c.targetTrigger;
  // Gravity would pull a dynamic target off the mover's line before they meet.
  if (c.target == Kind::Dynamic) Body(target).SetUseGravity(false);
  // The mover's collider sits on a child: the child and the body's object both hear it.
  Object& mover = engine->CreateObject("Mover");
  auto& rb = mover.AddComponent<Rigidbody>();
  rb.SetKinematic(c.moverKinematic);
  rb.SetUseGravity(false);
  Object& part = Box("Part", {0, 0, 0}, {1, 1, 1}, Kind::Static, &mover);
  auto& targetLog = target.AddComponent<ContactLog>();
  auto& moverLog = mover.AddComponent<ContactLog>();
  auto& partLog = part.AddComponent<ContactLog>();

  // At 0.1 a step the touch comes after about 20 of the 35 steps. The rest carry an unhindered
  // mover to about x = 3.4, inside or past the target, where a repeated event would show up in the
  // counts.
  for (int i = 0; i < 35; ++i) {
    if (c.moverKinematic)
      mover.transform().SetPosition({0.1f * float(i), 0, 0});
    else
      rb.SetVelocity({0.1f / kStep, 0, 0});
    Steps(1);
  }
  ASSERT_EQ(targetLog.contacts.size(), 1u);
  // The target is told of the child that holds the collider, not of the object that holds the
  // body.
  EXPECT_EQ(targetLog.contacts[0].other, &part);
  EXPECT_EQ(targetLog.contacts[0].otherCollider, &Shape(part));
  ASSERT_EQ(moverLog.contacts.size(), 1u);
  EXPECT_EQ(moverLog.contacts[0].other, &target);
  EXPECT_EQ(partLog.contacts.size(), 1u);
  // Only a solid target without a dynamic body stops a mover driven by velocity, near x = 2. Poses
  // set by code pass through regardless, a trigger does not resist, and a dynamic target is shoved
  // along because the velocity is renewed before each step.
  bool pushedBack = !c.targetTrigger && !c.moverKinematic && c.target != Kind::Dynamic;
  EXPECT_EQ(mover.transform().position().x < 2.05f, pushedBack) << mover.transform().position().x;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactPairs,
    ::testing::Values(PairCase{"KinematicIntoStaticTrigger", true, PhysicsTest::Kind::Static, true},
                      PairCase{"KinematicIntoStaticSolid", true, PhysicsTest::Kind::Static, false},
                      PairCase{"KinematicIntoKinematic", true, PhysicsTest::Kind::Kinematic, false},
                      PairCase{"DynamicIntoStaticTrigger", false, PhysicsTest::Kind::Static, true},
                      PairCase{"DynamicIntoStaticSolid", false, PhysicsTest::Kind::Static, false},
                      PairCase{"DynamicIntoDynamic", false, PhysicsTest::Kind::Dynamic, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DisabledColliderIsNeitherHitNorTouched) {
  Object& floor = Floor();
  auto& floorLog = floor.AddComponent<ContactLog>();
  Shape(floor).SetEnabled(false);
  Object& box = Box("Box", {0, 1, 0}, {1, 1, 1}, Kind::Dynamic);
  RaycastHit hit;
  // The ray runs inside the floor's thickness, from z = 15 to z = 5. The floor's side is at z = 10
  // and the box stays near z = 0, out of reach, so a hit can only be the floor.
  EXPECT_FALSE(world().Raycast({0, -0.5f, 15}, {0, 0, -1}, 10, hit));
  Steps(40);
  // Free fall over 40 steps is about 3.2, which takes the box from y = 1 well below the floor.
  EXPECT_LT(box.transform().position().y, -1.0f);
  EXPECT_TRUE(floorLog.contacts.empty());

  Shape(floor).SetEnabled(true);
  ASSERT_TRUE(world().Raycast({0, -0.5f, 15}, {0, 0, -1}, 10, hit));
  EXPECT_EQ(hit.transform, &floor.transform());
}

struct HandlerCase {
  const char* name;
  std::function<void(Object& self, const Contact& c)> react;
};

class ContactHandlers : public PhysicsTest, public ::testing::WithParamInterface<HandlerCase> {};

// Two crates land on the floor in the same step; the floor's handler changes the scene
// in the middle of delivery.
TEST_P(ContactHandlers, HandlerChangingTheSceneDuringDeliveryIsSafe) {
  Object& floor = Floor();
  Object& a = Box("A", {-2, 1, 0}, {1, 1, 1}, Kind::Dynamic);
  Object& b = Box("B", {2, 1, 0}, {1, 1, 1}, Kind::Dynamic);
  int heardA = 0, heardB = 0;  // counted outside the crates, which may be freed
  a.AddComponent<ContactLog>().react = [&](const Contact&) { ++heardA; };
  b.AddComponent<ContactLog>().react = [&](const Contact&) { ++heardB; };
  auto& floorLog = floor.AddComponent<ContactLog>();
  // ContactLog records a contact before it calls the reaction, so the floor's own count includes
  // the one whose handler removes the crate.
  floorLog.react = [&](const Contact& c) { GetParam().react(floor, c); };

  Steps(60);
  // Changing the first crate during delivery must not cost the floor its event for the second.
  EXPECT_EQ(floorLog.contacts.size(), 2u);
  // Whoever the handler took out heard nothing after it; the crates never hear twice.
  EXPECT_LE(heardA, 1);
  EXPECT_LE(heardB, 1);
  // None of the changes lets a crate touch the floor again: it is gone, inactive, without a
  // collider, or held 10 higher.
  Steps(60);
  EXPECT_EQ(floorLog.contacts.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactHandlers,
    ::testing::Values(HandlerCase{"DestroyOther", [](Object&, const Contact& c) { c.other->Destroy(); }},
                      HandlerCase{"DisableOtherCollider",
                                  [](Object&, const Contact& c) { c.otherCollider->SetEnabled(false); }},
                      HandlerCase{"DeactivateOther", [](Object&, const Contact& c) { c.other->SetActive(false); }},
                      HandlerCase{"MakeOtherKinematicAndMoveIt",
                                  [](Object&, const Contact& c) {
                                    // Made kinematic, the crate stays where the next line puts it.
                                    // Under gravity it would fall back within the remaining steps
                                    // and give the floor another contact.
                                    c.other->GetComponent<Rigidbody>()->SetKinematic(true);
                                    c.other->transform().SetPosition(c.other->transform().position() + Vec3(0, 10, 0));
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::test
