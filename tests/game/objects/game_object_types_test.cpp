/*
 * Loads scene text and checks both outcomes: fields written in JSON arrive in the component
 * members of the same name, and a scene lacking something required is refused. The fixture
 * registers the component types, a builder writes a JSON scene from which one field can be
 * dropped, and the tests look objects up in the engine after the load. A refused load must return
 * an error naming the field, and the object looked up afterwards must be absent.
 */
#include "game/objects/game_object_types.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/paint/paint_types.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_drag.hpp"
#include "game/objects/zem_gradient.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_repair.hpp"

namespace zem::test {
namespace {

class GameTypesTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    // LoadSceneText is given no registry, so the types have to be in the global one before a test
    // loads anything.
    RegisterPaintTypes(data::Registry::Global());
    RegisterGameObjectTypes(data::Registry::Global());
    RegisterGameFlowStateTypes(data::Registry::Global());
  }
};

// One object of each kind with a scene field; `drop` names a field to leave out.
std::string Scene(const std::string& drop = "") {
  // The leading comma is part of the returned text, so a dropped field takes its comma with it and
  // the JSON stays well formed: the load then fails for the missing reference, not for syntax.
  // Without "_HIT" the Rig component reads { "type": "Zem_Drag" }.
  auto field = [&](const std::string& name, const std::string& value) {
    return name == drop ? std::string() : ", \"" + name + "\": " + value;
  };
  return R"({ "objects": [
    { "name": "Storage", "components": [ { "type": "ParticleSystem" },
        { "type": "Zem_Storage")" +
         field("repair_part", "\"Storage\"") + R"( } ] },
    { "name": "Plane", "components": [ { "type": "Zem_HitTarget" } ] },
    { "name": "Rig", "components": [ { "type": "Zem_Drag")" +
         field("_HIT", "\"Plane\"") + R"( } ] },
    { "name": "Bin", "components": [ { "type": "MeshRenderer" }, { "type": "Zem_Box")" +
         field("_PART", "\"Bin/Mouth\"") + R"( } ],
      "children": [ { "name": "Mouth", "components": [ { "type": "ParticleSystem" } ] } ] },
    { "name": "Fixed", "active": false },
    { "name": "Broken", "components": [ { "type": "Zem_Repair")" +
         field("_NEW_ONE", "\"Fixed\"") + R"( } ] },
    { "name": "Stain", "components": [ { "type": "Zem_Dirty", "_IS_PHYSIC": true, "_MAX_CNT": 500 },
        { "type": "ChangedTexelCounter" },
        { "type": "Zem_Wall" }, { "type": "Zem_UpHitTarget" }, { "type": "Zem_PartLevel" },
        { "type": "Zem_Brush" }, { "type": "Zem_Trash" } ] },
    { "name": "Camera", "components": [ { "type": "Camera" } ],
      "children": [ { "name": "Backdrop", "components": [ { "type": "MeshRenderer" },
        { "type": "Zem_Gradient")" +
         field("plane_camera", "\"Camera\"") + R"( } ] } ] }
  ] })";
}

TEST_F(GameTypesTest, SceneDataSetsEveryFieldByItsName) {
  auto result = data::LoadSceneText(*engine, Scene(), "stage.json");
  ASSERT_TRUE(result.ok) << result.error;
  Object* storage = engine->Find("Storage");
  // The text names only an object; the component comes from the member's type, so "Storage" yields
  // the ParticleSystem that sits beside the Zem_Storage itself.
  EXPECT_EQ(storage->GetComponent<Zem_Storage>()->repair_part, storage->GetComponent<ParticleSystem>());
  EXPECT_EQ(engine->Find("Rig")->GetComponent<Zem_Drag>()->_HIT, engine->Find("Plane")->GetComponent<Zem_HitTarget>());
  EXPECT_EQ(engine->Find("Bin")->GetComponent<Zem_Box>()->_PART,
            engine->Find("Bin/Mouth")->GetComponent<ParticleSystem>());
  // _NEW_ONE points to an object, not a component, and its target is inactive, so a reference must
  // resolve to inactive objects too.
  EXPECT_EQ(engine->Find("Broken")->GetComponent<Zem_Repair>()->_NEW_ONE, engine->Find("Fixed"));
  auto* dirt = engine->Find("Stain")->GetComponent<Zem_Dirty>();
  EXPECT_TRUE(dirt->IsPhysic());
  EXPECT_EQ(dirt->GetTarget(), 500);
  EXPECT_EQ(engine->Find("Camera/Backdrop")->GetComponent<Zem_Gradient>()->plane_camera,
            engine->Find("Camera")->GetComponent<Camera>());
}

TEST_F(GameTypesTest, AMissingRequiredReferenceRejectsTheScene) {
  for (const char* field : {"repair_part", "_HIT", "_PART", "_NEW_ONE", "plane_camera"}) {
    SCOPED_TRACE(field);
    auto result = data::LoadSceneText(*engine, Scene(field), "stage.json");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(field), std::string::npos) << result.error;
    // Storage comes first in the text, yet it must be absent even when the missing field,
    // plane_camera, belongs to the last object: a refused scene is not left half built.
    EXPECT_EQ(engine->Find("Storage"), nullptr);
  }
}

// A patch with a fixed target needs a counter, or its level could never be won; without a
// fixed target it weighs nothing and may go without one. Templates are checked at load.
TEST_F(GameTypesTest, APatchThatCouldNeverBeWashedRejectsTheScene) {
  struct Case {
    int maxCnt;
    bool counter;
    bool inTemplate;
    bool loads;
  };
  // 1 is the smallest count that needs a counter; 0 and -3 both mean no fixed target. The rows to
  // be refused come first, so no Stain from a loaded row exists when Find is expected to return
  // null.
  const Case cases[] = {
      {500, false, false, false}, {1, false, false, false}, {1, false, true, false},
      {0, false, false, true},    {-3, false, false, true}, {500, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxCnt << (c.counter ? " with counter" : "")
                                    << (c.inTemplate ? " in template" : ""));
    const std::string patch = R"({ "name": "Stain", "components": [ { "type": "Zem_Dirty", "_MAX_CNT": )" +
                              std::to_string(c.maxCnt) + " }" +
                              (c.counter ? R"(, { "type": "ChangedTexelCounter" })" : "") + " ] }";
    // The template row has an empty object list, so its refusal shows that a template is checked
    // without being instantiated.
    const std::string text =
        c.inTemplate
            ? R"({ "objects": [], "templates": { "Level": { "name": "Level", "children": [ )" + patch + " ] } } }"
            : R"({ "objects": [ )" + patch + " ] }";
    auto result = data::LoadSceneText(*engine, text, "room.json");
    EXPECT_EQ(result.ok, c.loads) << result.error;
    if (c.loads) continue;
    // The error gives the file, the template if there is one, then the object path, which inside a
    // template starts at its root: Level/Stain.
    const std::string where = c.inTemplate ? "room.json: template Level: Level/Stain: " : "room.json: Stain: ";
    EXPECT_NE(result.error.find(where + "Zem_Dirty._MAX_CNT: "), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("ChangedTexelCounter"), std::string::npos) << result.error;
    EXPECT_EQ(engine->Find("Stain"), nullptr);
  }
}

}  // namespace
}  // namespace zem::test
