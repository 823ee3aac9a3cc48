/*
 * Loads scenes from JSON text or files and checks the objects that come out, or the error text
 * when a load is refused. The text goes through LoadSceneText or LoadScene, and the results are
 * then looked up by path in the engine and compared with the JSON; templates take a further step
 * through Instantiate. The fixture registers the test component types first, because scenes refer
 * to them by name. Refused scenes mostly share one table and one parameterized test, which also
 * checks that nothing is left in the engine.
 */
#include "engine/data/scene_loader.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "support/scene_test.hpp"
#include "test_types.hpp"

namespace zem::test {
namespace {

using data::Instantiate;
using data::LoadSceneText;

// Compares by distance, since rotated vectors carry rounding errors that an exact comparison would
// trip over.
bool Near(Vec3 a, Vec3 b) { return glm::length(a - b) < 1e-4f; }
// Looser than the Vec3 form, yet still finer than one step of an 8-bit colour channel, 1/255 or
// about 0.004.
bool Near(Vec4 a, Vec4 b) { return glm::length(a - b) < 1e-3f; }

class SceneLoaderTest : public SceneTest {
 protected:
  // The types have to be known before a scene names them in a "type" key, or the load would end
  // with "unknown component type".
  void SetUp() override {
    SceneTest::SetUp();
    RegisterTestTypes();
  }
  // The stream is a temporary, so the file is closed at the end of the statement and complete
  // before a loader opens it. An existing file is overwritten, which the test of a broken template
  // file uses.
  static void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
};

TEST_F(SceneLoaderTest, LoadsFieldsAndWiresReferencesBothWays) {
  // Two objects from before the load: the unmarked one must go, and the one marked to survive must
  // stay.
  engine->CreateObject("Old");
  engine->CreateObject("Keeper").SetSurviveSceneLoads(true);

  // References run in both directions: Room names Box and Helper, which come later in the text,
  // and both name Room. They can therefore be resolved only after the objects exist. The count is
  // written as 3.0 to show that a whole number in decimal form is accepted for an integer.
  auto result = LoadSceneText(*engine, R"({
    // comments are allowed
    "objects": [
      { "name": "Room", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2], "layer": 5,
        "components": [ { "type": "Probe", "flag": true, "count": 3.0, "seed": 4000000000, "speed": 2.5,
          "label": "hi", "size": [1, 2], "offset": [4, 5, 6], "tint": "#ff000080", "turn": [0, 0, 90],
          "mood": "busy", "other": "Room/Shelf/Box", "partner": "Room/Shelf/Box:Partner",
          "partners": ["Room/Shelf/Box", "Helper"], "objects": ["Helper", null], "words": ["a", "b"],
          "level": "Level", "levels": ["Level", "Level"] } ],
        "children": [ { "name": "Shelf", "active": false,
          "children": [ { "name": "Box", "components": [ { "type": "Partner", "back": "Room" } ] } ] } ] },
      { "name": "Helper", "survive": true, "components": [
          { "type": "Partner", "back": "Room:Probe", "enabled": false },
          { "type": "Camera", "fieldOfView": 40, "clearColor": [0.1, 0.2, 0.3] },
          { "type": "MeshRenderer", "mesh": "sphere", "color": "#00ff00", "lit": false } ] },
      { "name": "Quiet", "components": [ { "type": "Probe", "enabled": false } ] }
    ],
    "templates": { "Level": { "name": "L" } } })",
                              "room.json");
  ASSERT_TRUE(result.ok) << result.error;
  // Room, Helper and Quiet. Keeper is a root of the scene too, but this load did not create it.
  ASSERT_EQ(result.roots.size(), 3u);
  EXPECT_EQ(engine->Find("Old"), nullptr);
  EXPECT_NE(engine->Find("Keeper"), nullptr);

  Object* room = engine->Find("Room");
  Object* box = engine->Find("Room/Shelf/Box");
  Object* helper = engine->Find("Helper");
  ASSERT_TRUE(room && box && helper);
  auto* probe = room->GetComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->flag);
  EXPECT_EQ(probe->count, 3);
  // The value is above 2147483647, so it would not survive a trip through a signed 32-bit integer.
  EXPECT_EQ(probe->seed, 4000000000u);
  EXPECT_FLOAT_EQ(probe->speed, 2.5f);
  EXPECT_EQ(probe->label, "hi");
  EXPECT_EQ(probe->size, Vec2(1, 2));
  EXPECT_EQ(probe->offset, Vec3(4, 5, 6));
  // The last two hex digits are alpha: 80 is 128, which gives 128/255 or about 0.502.
  EXPECT_TRUE(Near(probe->tint, Vec4(1, 0, 0, 128 / 255.0f)));
  // A quarter turn about z takes the x axis to the y axis. Comparing a turned vector avoids
  // comparing quaternions, where q and -q mean the same rotation.
  EXPECT_TRUE(Near(probe->turn * Vec3(1, 0, 0), Vec3(0, 1, 0)));
  EXPECT_EQ(probe->mood, Mood::Busy);
  EXPECT_EQ(probe->other, box);
  EXPECT_EQ(probe->partner, box->GetComponent<Partner>());
  // These entries give no component type, so the Partner is picked by the type of the field's
  // items.
  EXPECT_EQ(probe->partners, (std::vector<Partner*>{box->GetComponent<Partner>(), helper->GetComponent<Partner>()}));
  // A null entry keeps its place in the list instead of being dropped.
  EXPECT_EQ(probe->objects, (std::vector<Object*>{helper, nullptr}));
  EXPECT_EQ(probe->words, (std::vector<std::string>{"a", "b"}));
  ASSERT_NE(probe->level, nullptr);
  EXPECT_EQ(probe->level->name(), "Level");
  // Naming a template twice gives the same Template object twice, not two copies.
  EXPECT_EQ(probe->levels, (std::vector<const Template*>{probe->level, probe->level}));
  // Every field was set before the first notification ran.
  EXPECT_TRUE(probe->partnerSetAtCreate);

  // Back references, with and without a type after the path.
  EXPECT_EQ(box->GetComponent<Partner>()->back, probe);
  EXPECT_EQ(helper->GetComponent<Partner>()->back, probe);

  EXPECT_TRUE(Near(room->transform().localPosition(), Vec3(1, 2, 3)));
  // A quarter turn about y takes the x axis to -z.
  EXPECT_TRUE(Near(room->transform().localRotation() * Vec3(1, 0, 0), Vec3(0, 0, -1)));
  EXPECT_TRUE(Near(room->transform().localScale(), Vec3(2, 2, 2)));
  EXPECT_EQ(room->layer(), 5);
  EXPECT_TRUE(helper->surviveSceneLoads());
  EXPECT_FALSE(engine->Find("Room/Shelf")->activeSelf());
  // Box has no "active" key; it is inactive through Shelf. Paths and references still reach it.
  EXPECT_FALSE(box->activeInHierarchy());

  // "enabled": false holds the component back; the others are enabled.
  EXPECT_FALSE(helper->GetComponent<Partner>()->enabled());
  EXPECT_EQ(engine->Find("Quiet")->GetComponent<Probe>()->enables, 0);
  EXPECT_EQ(probe->enables, 1);

  auto* camera = helper->GetComponent<Camera>();
  ASSERT_NE(camera, nullptr);
  EXPECT_FLOAT_EQ(camera->fieldOfView, 40);
  // A colour given as three numbers gets an alpha of 1.
  EXPECT_TRUE(Near(camera->clearColor, Vec4(0.1f, 0.2f, 0.3f, 1)));
  auto* mesh = helper->GetComponent<MeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->mesh, MeshKind::Sphere);
  // The keys "color" and "lit" stand directly in the component's JSON but land in its material.
  EXPECT_TRUE(Near(mesh->material.color, Vec4(0, 1, 0, 1)));
  EXPECT_FALSE(mesh->material.lit);
}

// Makes three instances in three ways: placed by the scene file, instantiated as a root and
// instantiated under a parent. Each one's references must lead to its own Bin and Probe, not to
// those of another instance.
TEST_F(SceneLoaderTest, TemplateInstancesAreIndependentAndReferToThemselves) {
  // Inside the template a path may begin with the root's name, as in "Level/Bin", or start below
  // it, as in "Bin:Partner". "Level/Bin" must still resolve in the instance that the scene renames
  // to "Placed".
  auto result = LoadSceneText(*engine, R"({
    "objects": [
      { "name": "Main", "components": [ { "type": "Probe", "level": "Level" } ] },
      { "template": "Level", "name": "Placed", "position": [0, 5, 0] }
    ],
    "templates": { "Level": { "name": "Level", "position": [1, 0, 0], "rotation": [0, 90, 0],
        "components": [ { "type": "Probe", "other": "Level/Bin", "partner": "Bin:Partner" } ],
        "children": [ { "name": "Bin", "components": [ { "type": "Partner", "back": "Level" } ] } ] } } })",
                              "levels.json");
  ASSERT_TRUE(result.ok) << result.error;
  const Template* tpl = engine->Find("Main")->GetComponent<Probe>()->level;
  ASSERT_NE(tpl, nullptr);
  EXPECT_TRUE(Near(tpl->position(), Vec3(1, 0, 0)));
  EXPECT_TRUE(Near(tpl->rotation() * Vec3(1, 0, 0), Vec3(0, 0, -1)));
  // Loading checked the template by building a copy; none of it stays in the scene.
  EXPECT_EQ(engine->roots().size(), 2u);

  Object* parent = &engine->CreateObject("Holder");
  // Moved away from the origin so that local and world positions of the child instance differ.
  parent->transform().SetLocalPosition({10, 0, 0});
  Object* a = Instantiate(*engine, *tpl);
  Object* b = Instantiate(*engine, *tpl, parent);
  ASSERT_TRUE(a && b);
  ASSERT_NE(a, b);
  for (Object* inst : {a, b, engine->Find("Placed")}) {
    ASSERT_NE(inst, nullptr);
    auto* probe = inst->GetComponent<Probe>();
    Object* bin = inst->Find("Bin");
    ASSERT_TRUE(probe && bin);
    EXPECT_EQ(probe->other, bin);
    EXPECT_EQ(probe->partner, bin->GetComponent<Partner>());
    EXPECT_EQ(bin->GetComponent<Partner>()->back, probe);
    EXPECT_TRUE(probe->partnerSetAtCreate) << inst->Path();  // built and notified inside the call
  }
  EXPECT_NE(a->GetComponent<Probe>(), b->GetComponent<Probe>());
  EXPECT_TRUE(Near(a->transform().position(), Vec3(1, 0, 0)));
  // With a parent given, the template's position counts as local: 10 from Holder plus 1 from the
  // template gives 11. Holder has no rotation or scale that would change the sum.
  EXPECT_EQ(b->parent(), parent);
  EXPECT_TRUE(Near(b->transform().position(), Vec3(11, 0, 0)));
  // The position in the placing entry replaces the template's (1, 0, 0); added together they would
  // give (1, 5, 0).
  EXPECT_TRUE(Near(engine->Find("Placed")->transform().position(), Vec3(0, 5, 0)));

  // Changing one instance leaves the other alone.
  a->Find("Bin")->SetName("Moved");
  EXPECT_NE(b->Find("Bin"), nullptr);
}

// A string in place of the template's object is a path, taken from the folder of the scene file.
// The scene has no "objects" key, and that is accepted.
TEST_F(SceneLoaderTest, TemplateMayLiveInAFileOfItsOwn) {
  auto dir = TempDir("templates");
  WriteFile(dir / "scene.json", R"({ "templates": { "Kitchen": "levels/kitchen.json" } })");
  WriteFile(dir / "levels" / "kitchen.json",
            R"({ "name": "Kitchen", "components": [ { "type": "Probe", "other": "Kitchen/Sink" } ],
                 "children": [ { "name": "Sink" } ] })");
  auto result = data::LoadScene(*engine, (dir / "scene.json").string());
  ASSERT_TRUE(result.ok) << result.error;
  // The library hands out a template by name after the load, so no component needs to hold a
  // reference to it.
  auto* library = engine->GetSystem<data::SceneLibrary>();
  ASSERT_NE(library, nullptr);
  const Template* tpl = library->FindTemplate("Kitchen");
  ASSERT_NE(tpl, nullptr);
  Object* kitchen = Instantiate(*engine, *tpl);
  ASSERT_NE(kitchen, nullptr);
  EXPECT_EQ(kitchen->GetComponent<Probe>()->other, kitchen->Find("Sink"));

  // A broken template file is reported under its own name.
  WriteFile(dir / "levels" / "kitchen.json", R"({ "name": "Kitchen", })");
  // The trailing comma makes the template file malformed while the scene file stays valid, so the
  // message has to name kitchen.json. The template and kitchen from the first load are not used
  // past this point.
  result = data::LoadScene(*engine, (dir / "scene.json").string());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("kitchen.json: line 1"), std::string::npos) << result.error;
}

TEST_F(SceneLoaderTest, ActionListCallsMethodsInOrderAndSkipsGoneTargets) {
  auto result = LoadSceneText(*engine, R"({ "objects": [
      { "name": "A", "components": [ { "type": "Probe", "onNext": [
          { "target": "B:Partner", "method": "Ping" },
          { "target": "C", "method": "Add", "arg": 2 },
          { "target": "B:Partner", "method": "Say", "arg": "hi" },
          { "target": "C:Partner", "method": "Toggle", "arg": true },
          { "target": "B", "method": "Scale", "arg": 0.5 } ] } ] },
      { "name": "B", "components": [ { "type": "Partner" } ] },
      { "name": "C", "components": [ { "type": "Partner" } ] } ] })",
                              "actions.json");
  ASSERT_TRUE(result.ok) << result.error;
  std::vector<std::string> journal;
  // Both components write to one journal, so the order of calls across the two objects can be
  // seen.
  for (const char* name : {"B", "C"}) engine->Find(name)->GetComponent<Partner>()->journal = &journal;
  ActionList& list = engine->Find("A")->GetComponent<Probe>()->onNext;
  // A listener added in code runs after the entries that came from the file.
  list.AddListener([&] { journal.push_back("listener"); });

  list.Raise();
  // The entries with target "C" and "B" name just an object, and the method is found on its
  // Partner. The arguments cover none, int, string, bool and float.
  EXPECT_EQ(journal, (std::vector<std::string>{"B: Ping", "C: Add 2", "B: Say hi", "C: Toggle on", "B: Scale 0.500000",
                                               "listener"}));

  // A target being destroyed is skipped at once, and still after its memory is gone.
  engine->Find("C")->Destroy();
  // In the first round C is marked for destruction but still in memory. Step ends the frame and
  // frees it, so the second round raises the list with the target really gone.
  for (int frame = 0; frame < 2; ++frame) {
    journal.clear();
    list.Raise();
    EXPECT_EQ(journal, (std::vector<std::string>{"B: Ping", "B: Say hi", "B: Scale 0.500000", "listener"}));
    Step();
  }

  // A call may destroy the list itself; the raise stops there.
  list.AddListener([&] { engine->ClearScene(); });
  // Added after the listener that clears the scene, so it would leave the last journal line if the
  // raise went on.
  list.AddListener([&] { journal.push_back("after clear"); });
  journal.clear();
  list.Raise();
  // The list belonged to A's Probe, which went with the scene, so from here on only the journal
  // and the engine are read.
  EXPECT_EQ(journal.back(), "listener");
  EXPECT_TRUE(engine->roots().empty());
}

// A method that takes a component gets it from a reference resolved at load; a target gone
// by the time of the call arrives as nullptr.
TEST_F(SceneLoaderTest, ActionListPassesAComponentReference) {
  // The argument is written once with a component type and once as a bare object path; both must
  // give the Partner.
  auto result = LoadSceneText(*engine, R"({ "objects": [
      { "name": "A", "components": [ { "type": "Probe", "onNext": [
          { "target": "B:Partner", "method": "Greet", "arg": "C:Partner" },
          { "target": "C:Partner", "method": "Greet", "arg": "B" } ] } ] },
      { "name": "B", "components": [ { "type": "Partner" } ] },
      { "name": "C", "components": [ { "type": "Partner" } ] } ] })",
                              "greet.json");
  ASSERT_TRUE(result.ok) << result.error;
  std::vector<std::string> journal;
  for (const char* name : {"B", "C"}) engine->Find(name)->GetComponent<Partner>()->journal = &journal;
  ActionList& list = engine->Find("A")->GetComponent<Probe>()->onNext;
  list.Raise();
  EXPECT_EQ(journal, (std::vector<std::string>{"B: Greet C", "C: Greet B"}));
  engine->Find("C")->Destroy();
  journal.clear();
  // There is no Step in between, so C is still in memory but already counts as gone. As an
  // argument it arrives as nullptr and B greets nobody; as a target its own entry is skipped.
  list.Raise();
  EXPECT_EQ(journal, (std::vector<std::string>{"B: Greet nobody"}));
}

TEST_F(SceneLoaderTest, TheActiveSceneIsNamedByItsFileOrItsName) {
  ASSERT_TRUE(LoadSceneText(*engine, R"({ "objects": [] })", "dir/kitchen.json").ok);
  // Without a "name" key the scene is called after the file, with folder and extension removed.
  EXPECT_EQ(engine->sceneName, "kitchen");
  // The same path as before, so the new name can come only from the "name" key.
  ASSERT_TRUE(LoadSceneText(*engine, R"({ "name": "Game", "objects": [] })", "dir/kitchen.json").ok);
  EXPECT_EQ(engine->sceneName, "Game");
  // A number is not accepted as a name, and the path would have given "other", so "Game"
  // afterwards shows that neither was applied.
  EXPECT_FALSE(LoadSceneText(*engine, R"({ "name": 3, "objects": [] })", "dir/other.json").ok);
  EXPECT_EQ(engine->sceneName, "Game") << "a refused file changes nothing";
}

// One refused scene and what its message must say. Fragments are used so that a case can pin the
// important parts without repeating the whole message.
struct BadScene {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  const char* text;
  std::vector<std::string> fragments;  // the message holds each
};

class BadSceneTest : public SceneLoaderTest, public ::testing::WithParamInterface<BadScene> {};

// Objects used by the cases: a root Room with children A (the component under test) and B.
#define ROOM(COMPONENTS, EXTRA)                                                                            \
  "{ \"objects\": [ { \"name\": \"Room\", \"children\": [ { \"name\": \"A\", \"components\": [" COMPONENTS \
  "] }, { \"name\": \"B\", \"components\": [ { \"type\": \"Partner\" } ] } ] } ]" EXTRA " }"

const BadScene kBadScenes[] = {
    {"MalformedJson",
     "{ \"objects\": [\n  { \"name\": \"A\",\n    \"components\": [ }\n] }",
     {"bad.json: line 3, column 21: malformed JSON"}},
    {"TopLevelNotAnObject", "[1, 2]", {"bad.json: expected {\"objects\""}},
    {"UnknownType", ROOM("{ \"type\": \"Nope\" }", ""), {"bad.json: Room/A: Nope: unknown component type"}},
    {"UnknownField",
     ROOM("{ \"type\": \"Probe\", \"sped\": 1 }", ""),
     {"bad.json: Room/A: Probe.sped: unknown field", "\"speed\""}},
    {"WrongType",
     ROOM("{ \"type\": \"Probe\", \"speed\": \"fast\" }", ""),
     {"bad.json: Room/A: Probe.speed: expected number, found string \"fast\""}},
    {"WrongListItem",
     ROOM("{ \"type\": \"Probe\", \"words\": [\"a\", 3] }", ""),
     {"bad.json: Room/A: Probe.words: item 1: expected string, found number 3"}},
    {"FractionForInteger",
     ROOM("{ \"type\": \"Probe\", \"count\": 2.5 }", ""),
     {"bad.json: Room/A: Probe.count: expected integer, found number 2.5"}},
    {"NegativeForUnsigned",
     ROOM("{ \"type\": \"Probe\", \"seed\": -1 }", ""),
     {"bad.json: Room/A: Probe.seed: expected non-negative integer"}},
    {"BadColour",
     ROOM("{ \"type\": \"Probe\", \"tint\": \"#ff00zz\" }", ""),
     {"bad.json: Room/A: Probe.tint: expected colour"}},
    {"UnknownEnumName",
     ROOM("{ \"type\": \"Probe\", \"mood\": \"angry\" }", ""),
     {"bad.json: Room/A: Probe.mood: expected one of \"calm\" or \"busy\", found string \"angry\""}},
    {"DanglingReference",
     ROOM("{ \"type\": \"Probe\", \"other\": \"Room/Gone\" }", ""),
     {"bad.json: Room/A: Probe.other: no object \"Room/Gone\""}},
    {"ComponentOfWrongType",
     ROOM("{ \"type\": \"Probe\", \"partner\": \"Room/A:Probe\" }", ""),
     {"bad.json: Room/A: Probe.partner: expected a reference to Partner", "not a Partner"}},
    {"ObjectWithoutTheComponent",
     ROOM("{ \"type\": \"Probe\", \"partners\": [\"Room/B\", \"Room\"] }", ""),
     {"bad.json: Room/A: Probe.partners: item 1: ", "has no Partner"}},
    {"TemplateRefersOutsideItself",
     ROOM("",
          ", \"templates\": { \"Level\": { \"name\": \"Level\", \"children\": [ { \"name\": \"Trash\", "
          "\"components\": [ { \"type\": \"Probe\", \"other\": \"Room/B\" } ] } ] } }"),
     {"bad.json: template Level: Level/Trash: Probe.other: \"Room/B\" is outside template \"Level\""}},
    {"TemplateContainsItself",
     ROOM("", ", \"templates\": { \"Loop\": { \"name\": \"Loop\", \"children\": [ { \"template\": \"Loop\" } ] } }"),
     {"bad.json: template Loop: ", "contains an instance of itself"}},
    {"UnknownTemplate",
     ROOM("{ \"type\": \"Probe\", \"level\": \"Nope\" }", ""),
     {"bad.json: Room/A: Probe.level: unknown template \"Nope\""}},
    {"MissingRequiredField",
     ROOM("{ \"type\": \"Needy\", \"spares\": [\"Room\"] }", ""),
     {"bad.json: Room/A: Needy.target: missing required field (expected object path)"}},
    {"RequiredFieldNull",
     ROOM("{ \"type\": \"Needy\", \"target\": null, \"spares\": [\"Room\"] }", ""),
     {"bad.json: Room/A: Needy.target: required, found null"}},
    {"RequiredListEmpty",
     ROOM("{ \"type\": \"Needy\", \"target\": \"Room\", \"spares\": [] }", ""),
     {"bad.json: Room/A: Needy.spares: required, found an empty list"}},
    {"UnknownMethod",
     ROOM("{ \"type\": \"Probe\", \"onNext\": [ { \"target\": \"Room/B:Partner\", \"method\": \"Fly\" } ] }", ""),
     {"bad.json: Room/A: Probe.onNext: item 0: method: Partner has no method \"Fly\""}},
    {"WrongMethodArgument",
     ROOM("{ \"type\": \"Probe\", \"onNext\": [ { \"target\": \"Room/B:Partner\", \"method\": \"Add\", \"arg\": \"x\" "
          "} ] }",
          ""),
     {"bad.json: Room/A: Probe.onNext: item 0: arg: Partner.Add takes an int argument, found string \"x\""}},
    {"ComponentArgumentMissing",
     ROOM("{ \"type\": \"Probe\", \"onNext\": [ { \"target\": \"Room/B:Partner\", \"method\": \"Greet\" } ] }", ""),
     {"bad.json: Room/A: Probe.onNext: item 0: arg: Partner.Greet takes a reference to Partner, found nothing"}},
    {"ComponentArgumentOfWrongType",
     ROOM("{ \"type\": \"Probe\", \"onNext\": [ { \"target\": \"Room/B:Partner\", \"method\": \"Greet\", "
          "\"arg\": \"Room/A\" } ] }",
          ""),
     {"bad.json: Room/A: Probe.onNext: item 0: arg: expected a reference to Partner", "has no Partner"}},
    {"ValidatorRefuses",
     ROOM("{ \"type\": \"Gauge\", \"limit\": 3 }", ""),
     {"bad.json: Room/A: Gauge.limit: 3 needs a Partner on the object"}},
    {"ValidatorRefusesATemplateAtLoad",
     ROOM("",
          ", \"templates\": { \"Level\": { \"name\": \"Level\", \"children\": [ { \"name\": \"G\", "
          "\"components\": [ { \"type\": \"Gauge\", \"limit\": 1 } ] } ] } }"),
     {"bad.json: template Level: Level/G: Gauge.limit: 1 needs a Partner on the object"}},
    {"UnknownObjectKey",
     "{ \"objects\": [ { \"name\": \"Room\", \"colour\": 1 } ] }",
     {"bad.json: Room: unknown key \"colour\"",
      "(an object takes name, active, layer, survive, position, rotation, scale, components, children, template)"}},
    {"UnknownSceneKey",
     "{ \"objects\": [], \"scene\": 1 }",
     {"bad.json: unknown key \"scene\" (a scene file takes name, objects, templates)"}},
    {"UnknownTemplateInstanceKey",
     "{ \"objects\": [ { \"template\": \"L\", \"colour\": 1 } ], \"templates\": { \"L\": { \"name\": \"L\" } } }",
     {"bad.json: object 0: unknown key \"colour\" for a template instance (it takes template, name, active, survive, "
      "position, rotation, scale)"}},
    {"UnknownActionEntryKey",
     ROOM("{ \"type\": \"Probe\", \"onNext\": [ { \"target\": \"Room/B:Partner\", \"method\": \"Ping\", \"when\": 1 } "
          "] }",
          ""),
     {"bad.json: Room/A: Probe.onNext: item 0: unknown key \"when\" (expected target, method, arg)"}},
    {"BadPosition",
     "{ \"objects\": [ { \"name\": \"Room\", \"children\": [ { \"name\": \"A\", \"position\": [1, 2] } ] } ] }",
     {"bad.json: Room/A: position: expected [x, y, z], found a list of 2"}},
};

TEST_P(BadSceneTest, IsRejectedWithAClearMessageAndLeavesNothing) {
  const BadScene& bad = GetParam();
  // The file name is only a label for the messages, and the fragments in the table begin with it.
  auto result = LoadSceneText(*engine, bad.text, "bad.json");
  EXPECT_FALSE(result.ok);
  // The result must hold no roots, since the caller could take them for usable objects; the engine
  // is checked separately below.
  EXPECT_TRUE(result.roots.empty());
  for (const std::string& fragment : bad.fragments)
    EXPECT_NE(result.error.find(fragment), std::string::npos)
        << "message: " << result.error << "\nwanted: " << fragment;
  EXPECT_TRUE(engine->roots().empty());
  // The text returned to the caller is also written to the log.
  EXPECT_TRUE(LogHas(result.error));
  Step();  // nothing half-built is left to run
}

// The lambda takes each test's name from the table, so a failure shows a name such as UnknownType
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, BadSceneTest, ::testing::ValuesIn(kBadScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// Validators run once the whole file is set: a component listed after the one checked counts.
TEST_F(SceneLoaderTest, ValidatorsLetSoundComponentsThrough) {
  // Free has no Partner and passes because its limit is 0, whereas limits of 1 and 3 without one
  // are refused in the table. Paired lists its Partner after the Gauge, so a check made as soon as
  // the Gauge was read would refuse it.
  auto result = LoadSceneText(*engine, R"({ "objects": [
      { "name": "Free", "components": [ { "type": "Gauge", "limit": 0 } ] },
      { "name": "Paired", "components": [ { "type": "Gauge", "limit": 2 }, { "type": "Partner" } ] } ] })",
                              "good.json");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(engine->Find("Paired")->GetComponent<Gauge>()->limit, 2);
}

// The failing text would replace the scene if it were sound, so finding Kept afterwards shows that
// the old objects are not cleared before the new ones have been built.
TEST_F(SceneLoaderTest, FailedLoadLeavesTheCurrentSceneAlone) {
  ASSERT_TRUE(LoadSceneText(*engine, R"({ "objects": [ { "name": "Kept" } ] })", "good.json").ok);
  auto result = LoadSceneText(*engine, R"({ "objects": [ { "name": "New", "components": [ { "type": "Nope" } ] } ] })",
                              "bad.json");
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(engine->roots().size(), 1u);
  EXPECT_EQ(engine->roots()[0]->name(), "Kept");

  // Adding to the scene keeps what is there.
  ASSERT_TRUE(LoadSceneText(*engine, R"({ "objects": [ { "name": "Added" } ] })", "more.json", ".", false).ok);
  // The last argument, false, turns off replacing, which leaves Kept and Added side by side.
  EXPECT_EQ(engine->roots().size(), 2u);
}

TEST_F(SceneLoaderTest, InstantiateOfABrokenTemplateReturnsNullAndNamesIt) {
  // Built directly in code, so the check that a scene load makes on its templates has not run and
  // the bad reference comes to light in Instantiate. "code" takes the place of the file name in
  // the message.
  Template tpl("Broken", "code", nlohmann::json::parse(R"({ "name": "Broken",
      "components": [ { "type": "Probe", "other": "Broken/Missing" } ] })"));
  // Stands in the scene before the failed call, so the root count shows that the half-built
  // instance was removed and nothing else.
  engine->CreateObject("Before");
  std::string error;
  // The null parent asks for a root object. The reason comes back through the last argument as
  // well as in the log.
  EXPECT_EQ(Instantiate(*engine, tpl, nullptr, &error), nullptr);
  EXPECT_NE(error.find("code: template Broken: Broken: Probe.other: no object \"Broken/Missing\""), std::string::npos)
      << error;
  EXPECT_TRUE(LogHas(error));
  ASSERT_EQ(engine->roots().size(), 1u);
  EXPECT_EQ(engine->roots()[0]->name(), "Before");
}

}  // namespace
}  // namespace zem::test

namespace zem::test {
namespace {

// Files that would cost without bound are refused with the loader's usual message.
TEST_F(SceneLoaderTest, RefusesFilesAndTemplatesThatCostWithoutBound) {
  const auto dir = dataDir / "limits";
  // Each template holds four instances of the next: 4^8 objects from a few hundred bytes.
  std::string templates;
  // T0 to T7 each hold four of the next and T8 is a leaf. The last level alone would have 4^8 =
  // 65536 objects, above the limit of 50000. The nesting is only nine templates deep, below the
  // limit of 16, so the object count is what stops the load.
  for (int i = 0; i < 8; ++i) {
    const std::string next = "T" + std::to_string(i + 1);
    const std::string inst = "{ \"template\": \"" + next + "\" }";
    templates +=
        "\"T" + std::to_string(i) + "\": { \"children\": [" + inst + "," + inst + "," + inst + "," + inst + "] },";
  }
  templates += "\"T8\": { \"name\": \"Leaf\" }";
  auto wide = LoadSceneText(
      *engine, "{ \"objects\": [ { \"template\": \"T0\" } ], \"templates\": {" + templates + "} }", "wide.json");
  EXPECT_FALSE(wide.ok);
  EXPECT_NE(wide.error.find("more than 50000 objects in one load"), std::string::npos) << wide.error;

  // A chain of templates nested deeper than the limit.
  std::string chain;
  // C0 to C20 hold one child each, so there are few objects and the depth limit is the one
  // reached. No "objects" entry uses the chain; it is refused because templates are checked at
  // load.
  for (int i = 0; i < 20; ++i)
    chain +=
        "\"C" + std::to_string(i) + "\": { \"children\": [ { \"template\": \"C" + std::to_string(i + 1) + "\" } ] },";
  chain += "\"C20\": {}";
  auto deep = LoadSceneText(*engine, "{ \"templates\": {" + chain + "} }", "deep.json");
  EXPECT_FALSE(deep.ok);
  EXPECT_NE(deep.error.find("templates nested more than 16 deep"), std::string::npos) << deep.error;

  // A template "file" that is a device, and a scene file over the size limit.
  auto device = LoadSceneText(*engine, R"({ "templates": { "Zero": "/dev/zero" } })", "device.json");
  // /dev/zero gives bytes without end, so the kind of file has to be checked before the content is
  // read.
  EXPECT_FALSE(device.ok);
  EXPECT_NE(device.error.find("not a regular file: \"/dev/zero\""), std::string::npos) << device.error;
  std::filesystem::create_directories(dir);
  const auto huge = dir / "huge.json";
  { std::ofstream(huge) << "{}"; }
  // Grows the file to 16777217 bytes, one more than 16 MiB, without writing them out here. The
  // braces around the stream above close it first, so no later flush can touch the resized file.
  std::filesystem::resize_file(huge, (16u << 20) + 1);
  auto big = data::LoadScene(*engine, huge.string());
  EXPECT_FALSE(big.ok);
  EXPECT_NE(big.error.find("larger than 16 MiB"), std::string::npos) << big.error;
  EXPECT_TRUE(engine->roots().empty()) << "nothing of a refused file stays";
}

// A relative texture path names a file beside the scene or template file that says it, not
// one under the working directory; an absolute path stays as written.
TEST_F(SceneLoaderTest, TexturePathsResolveFromTheFileThatNamesThem) {
  const auto dir = dataDir / "scene";
  // The template file sits one folder below the scene file, so the two possible bases for
  // "wall.png" give different paths.
  WriteFile(dir / "levels" / "room.json", R"({ "name": "Room", "components": [
      { "type": "MeshRenderer", "texture": "wall.png" } ] })");
  WriteFile(dir / "main.json", R"({ "objects": [
      { "name": "Floor", "components": [ { "type": "MeshRenderer", "texture": "textures/floor.png" } ] },
      { "name": "Sky", "components": [ { "type": "MeshRenderer", "texture": "/abs/sky.png" } ] },
      { "template": "Room" } ],
    "templates": { "Room": "levels/room.json" } })");
  auto r = data::LoadScene(*engine, (dir / "main.json").string());
  ASSERT_TRUE(r.ok) << r.error;
  // Returns the path as the material holds it after the load. No image files are written in this
  // test, so loading must not depend on their being there.
  auto texture = [&](const char* path) {
    return engine->Find(path)->GetComponent<MeshRenderer>()->material.texturePath;
  };
  // The paths are compared as strings, so the expected one is put into normal form.
  // lexically_normal works on the text alone and does not need the file to exist.
  EXPECT_EQ(texture("Floor"), (dir / "textures" / "floor.png").lexically_normal().string());
  EXPECT_EQ(texture("Sky"), "/abs/sky.png");
  // The path leads to levels/, beside room.json, although the load began with main.json one folder
  // up.
  EXPECT_EQ(texture("Room"), (dir / "levels" / "wall.png").lexically_normal().string());
}

}  // namespace
}  // namespace zem::test
