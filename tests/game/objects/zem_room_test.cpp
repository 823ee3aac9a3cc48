#include "game/objects/zem_room.hpp"

#include <gtest/gtest.h>

#include "engine/data/scene_loader.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/physics_types.hpp"
#include "game/objects/game_object_types.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_trash.hpp"

namespace zem::test {
namespace {

constexpr float kStep = 0.02f;  // one physics step per frame

// A level with an 8 × 9 room (its floor's top at y = 0) and one item lying on the floor.
class RoomTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    Object& level = Unbuilt("Level");
    Object& floor = Unbuilt("Floor", {0, -0.5f, 0}, &level);
    floor.AddComponent<BoxCollider>().size = {40, 1, 40};
    Object& bounds = Unbuilt("Bounds", Vec3(0), &level);
    room = &bounds.AddComponent<Zem_Room>();
    room->_FLOOR_SIZE = {8, 9};
    Object& cup = Unbuilt("Cup", kHome, &level);
    body = &cup.AddComponent<Rigidbody>();
    cup.AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    item = &cup.AddComponent<Zem_Trash>();
    Build(level);
    Step(1, kStep);
  }

  const Vec3 kHome{1, 0.25f, 2};
  Zem_Room* room = nullptr;
  Rigidbody* body = nullptr;
  Zem_Trash* item = nullptr;
};

// Beyond any edge of the floor, or fallen through it, the item comes back to where it lay,
// at rest, in the next physics step; anywhere over the floor, however high, it is left alone.
TEST_F(RoomTest, AnItemThatLeavesTheRoomComesBackWhereItLay) {
  struct Case {
    const char* name;
    Vec3 at;
    bool putBack;
  };
  const Case cases[] = {
      {"past the left edge", {-4.3f, 1, 0}, true}, {"past the right edge", {4.3f, 1, 0}, true},
      {"past the back", {0, 1, 4.8f}, true},       {"past the front", {0, 1, -4.8f}, true},
      {"under the floor", {1, -2, 1}, true},       {"high above the floor", {-3.5f, 20, 4}, false},
      {"near a corner", {3.7f, 1, -4.2f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log::ClearCapture();
    body->SetUseGravity(false);
    item->transform().SetPosition(c.at);
    body->SetVelocity({0, -3, 5});
    Step(1, kStep);
    const Vec3 at = item->transform().position();
    if (c.putBack) {
      EXPECT_TRUE(Near(at, kHome, 0.01f)) << at.x << ", " << at.y << ", " << at.z;
      EXPECT_LT(glm::length(body->velocity()), 1e-3f);
      EXPECT_EQ(LogCount("Zem_Room: Cup left the room; it is put back where it lay"), 1);
    } else {
      EXPECT_GT(glm::distance(at, kHome), 1.0f);
      EXPECT_TRUE(room->Contains(at));
      EXPECT_EQ(LogCount("Zem_Room: Cup left the room; it is put back where it lay"), 0);
    }
  }
}

// Kinematic items follow their own script (the lift, the flight into the bin); an item that
// is gone is forgotten.
TEST_F(RoomTest, KinematicAndGoneItemsAreLeftAlone) {
  body->SetKinematic(true);
  item->transform().SetPosition({9, 1, 0});
  Step(3, kStep);
  EXPECT_TRUE(Near(item->transform().position(), {9, 1, 0}));
  body->SetKinematic(false);
  Step(1, kStep);
  EXPECT_TRUE(Near(item->transform().position(), kHome, 0.01f));

  item->object().Destroy();
  Step(2, kStep);
  EXPECT_EQ(engine->Find("Level/Cup"), nullptr);
}

TEST_F(RoomTest, ARoomWithoutAFloorIsALoadError) {
  RegisterPhysicsTypes(data::Registry::Global());
  RegisterGameObjectTypes(data::Registry::Global());
  for (const char* size : {"[0, 9]", "[8, -1]"}) {
    SCOPED_TRACE(size);
    const std::string text =
        std::string(R"({ "objects": [ { "name": "Bounds", "components": [ { "type": "Zem_Room", "_FLOOR_SIZE": )") +
        size + " } ] } ] }";
    auto result = data::LoadSceneText(*engine, text, "room.json", ".", false);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("room.json: Bounds: Zem_Room._FLOOR_SIZE: "), std::string::npos) << result.error;
  }
}

}  // namespace
}  // namespace zem::test
