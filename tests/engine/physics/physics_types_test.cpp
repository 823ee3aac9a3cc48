/*
 * Loads small JSON scenes and checks that their physics fields arrive in the components, and that
 * a bad value makes the load fail with a message naming the culprit. The fixture fills the global
 * type registry before each test, ahead of any load. After the good scene loads, rays are cast
 * with no step in between, which shows that the loaded values shape the colliders and are not just
 * stored.
 */
#include "engine/physics/physics_types.hpp"
#include "engine/data/scene_loader.hpp"
#include "physics_fixture.hpp"

namespace zem::test {
namespace {

class PhysicsTypesTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    RegisterPhysicsTypes(data::Registry::Global());
  }
};

TEST_F(PhysicsTypesTest, SceneFieldsReachTheComponents) {
  auto result = data::LoadSceneText(*engine, R"({ "objects": [
    { "name": "Rig", "components": [
        { "type": "Rigidbody", "mass": 2.5, "isKinematic": true, "useGravity": false,
          "drag": 0.5, "angularDrag": 0.1, "freezeRotation": true },
        { "type": "FixedJoint", "connectedBody": "Item" } ] },
    { "name": "Item", "position": [0, 4, 0], "components": [
        { "type": "Rigidbody" },
        { "type": "BoxCollider", "center": [0, 1, 0], "size": [2, 3, 4], "isTrigger": true } ] },
    { "name": "Ball", "components": [ { "type": "SphereCollider", "radius": 0.25 } ] },
    { "name": "Pill", "components": [ { "type": "CapsuleCollider", "radius": 0.3, "height": 1.5 } ] },
    { "name": "Brush", "components": [
        { "type": "CharacterController", "radius": 0.2, "height": 0.8, "center": [0, 0.4, 0] } ] } ] })",
                                    "physics.json");
  ASSERT_TRUE(result.ok) << result.error;
  auto& rig = *engine->Find("Rig")->GetComponent<Rigidbody>();
  EXPECT_EQ(rig.mass(), 2.5f);
  EXPECT_TRUE(rig.isKinematic());
  EXPECT_FALSE(rig.useGravity());
  EXPECT_EQ(rig.drag, 0.5f);
  EXPECT_EQ(rig.angularDrag, 0.1f);
  EXPECT_TRUE(rig.freezeRotation);
  // Rig names Item before Item appears in the text, so this holds only if joint references are
  // resolved once the later objects exist too.
  EXPECT_EQ(engine->Find("Rig")->GetComponent<FixedJoint>()->connectedBody(),
            engine->Find("Item")->GetComponent<Rigidbody>());
  auto& box = *engine->Find("Item")->GetComponent<BoxCollider>();
  EXPECT_EQ(box.size, Vec3(2, 3, 4));
  EXPECT_EQ(box.center, Vec3(0, 1, 0));
  EXPECT_TRUE(box.isTrigger);
  EXPECT_EQ(engine->Find("Ball")->GetComponent<SphereCollider>()->radius, 0.25f);
  EXPECT_EQ(engine->Find("Pill")->GetComponent<CapsuleCollider>()->height, 1.5f);
  auto& cc = *engine->Find("Brush")->GetComponent<CharacterController>();
  EXPECT_EQ(cc.radius, 0.2f);
  EXPECT_EQ(cc.center, Vec3(0, 0.4f, 0));

  // The loaded shapes are live: rays meet them at their loaded sizes and offsets.
  RaycastHit hit;
  // Item's box is a trigger, so this hit also needs queries to accept triggers by default.
  // Stepping first would let Item's dynamic body fall and spoil the height.
  ASSERT_TRUE(world().Raycast({0, 10, 0}, {0, -1, 0}, 20, hit));
  EXPECT_EQ(hit.collider, &box);  // centred 1 above its object at 4, 3 high
  EXPECT_NEAR(hit.point.y, 6.5f, 2e-3f);
  // From below, the capsule comes first: 1.5 high and centred at 0, it reaches down to -0.75,
  // while the ball at the same spot reaches only -0.25.
  ASSERT_TRUE(world().Raycast({0, -10, 0}, {0, 1, 0}, 20, hit));
  EXPECT_EQ(hit.transform, &engine->Find("Pill")->transform());
  EXPECT_NEAR(hit.point.y, -0.75f, 2e-3f);
}

TEST_F(PhysicsTypesTest, BadFieldValuesAreRejectedWithTheFieldNamed) {
  struct Case {
    const char* component;
    // Text the error must contain. The last case puts a size on a SphereCollider and asks only for
    // the type name in the message.
    const char* expect;
  } cases[] = {
      {R"({ "type": "Rigidbody", "mass": -1 })", "Rigidbody.mass"},
      {R"({ "type": "Rigidbody", "isKinematic": "yes" })", "Rigidbody.isKinematic"},
      {R"({ "type": "BoxCollider", "size": [1, 2] })", "BoxCollider.size"},
      {R"({ "type": "FixedJoint", "connectedBody": "Nowhere" })", "FixedJoint.connectedBody"},
      {R"({ "type": "SphereCollider", "size": 1 })", "SphereCollider"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    std::string text = std::string(R"({ "objects": [ { "name": "A", "components": [ )") + c.component + " ] } ] }";
    auto result = data::LoadSceneText(*engine, text, "bad.json");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.expect), std::string::npos) << result.error;
    // A failed load must leave no half-built object behind. The cases share one engine, so a
    // leftover A would also show up in the checks of later cases.
    EXPECT_EQ(engine->Find("A"), nullptr);
  }
}

}  // namespace
}  // namespace zem::test
