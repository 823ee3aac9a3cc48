// The level lint: the default scene is clean; a small clean room broken one way at a time
// gives exactly the line that names that problem.
#include "app/lint.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_session.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// Comments in the JSON are accepted (the last argument). A missing or malformed file throws a
// parse error, so a test never goes on with an empty room.
json ReadJson(const fs::path& p) {
  std::ifstream in(p);
  return json::parse(in, nullptr, true, true);
}

// A top-level object of the room by name.
json& Part(json& room, const std::string& name) {
  // Only direct children are searched and the first of that name wins. The result refers into the
  // room itself, so writing through it edits the room.
  for (json& c : room["children"])
    if (c["name"] == name) return c;
  throw std::runtime_error("no " + name + " in the fixture");
}

// Works like Part on an object's component list: a reference to the first match, or an exception,
// so a case that needs a component the fixture does not have fails by name.
json& ComponentOf(json& obj, const std::string& type) {
  for (json& c : obj["components"])
    if (c["type"] == type) return c;
  throw std::runtime_error("no " + type + " on " + obj["name"].get<std::string>());
}

// Takes out the first match only and returns at once, since erasing invalidates the iterator.
// Without a match nothing changes, and the case then fails on its line count.
void RemoveComponent(json& obj, const std::string& type) {
  json& list = obj["components"];
  for (auto it = list.begin(); it != list.end(); ++it)
    if ((*it)["type"] == type) {
      list.erase(it);
      return;
    }
}

// The default scene around the given room templates (the first one plays first).
fs::path WriteScene(const fs::path& dir, const std::vector<json>& rooms) {
  json scene = ReadJson(app::DefaultScenePath());
  json names = json::array();
  // Emptied first, so the scene holds the given rooms and none of the default scene's own
  // templates.
  scene["templates"] = json::object();
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    const std::string name = "Room" + std::to_string(i + 1);
    // A copy, because the object is renamed. The fixed name "Room" gives object paths such as
    // Room/Chair, while the file name tells the templates apart: i = 0 becomes Room1.json.
    json room = rooms[i];
    room["name"] = "Room";
    const fs::path file = dir / (name + ".json");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lint reads it.
    std::ofstream(file) << room.dump(1);
    scene["templates"][name] = file.string();
    names.push_back(name);
  }
  // The level list has to name the new templates, in the order of the rooms, since that order
  // decides which one counts as the first level.
  for (json& obj : scene["objects"])
    if (obj.contains("components"))
      for (json& c : obj["components"])
        if (c["type"] == "Zem_Main") c["_LEVELS"] = names;
  const fs::path out = dir / "scene.json";
  std::ofstream(out) << scene.dump(1);
  return out;
}

// A problem without a text is represented by its file alone, so it still counts as a line.
std::vector<std::string> Lines(const std::vector<app::LintProblem>& problems) {
  std::vector<std::string> out;
  for (const auto& p : problems) out.push_back(p.what.empty() ? p.file : p.Line());
  return out;
}

// Gives each test its own folder and a freshly read fixture room; the room is the clean base that
// tests copy before they break it.
class Lint : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TempDir("lint");
    room = ReadJson(SourcePath("tests/app/fixtures/lint_room.json"));
  }
  void TearDown() override { fs::remove_all(dir); }
  // Each call overwrites Room1.json and scene.json in the same folder, so one set of rooms is
  // linted at a time.
  std::vector<std::string> LintRooms(const std::vector<json>& rooms) {
    return Lines(app::LintScene(WriteScene(dir, rooms).string()));
  }
  fs::path dir;
  json room;
};

TEST_F(Lint, TheDefaultSceneAndTheFixtureRoomAreClean) {
  EXPECT_THAT(Lines(app::LintScene("")), ::testing::IsEmpty());
  EXPECT_THAT(LintRooms({room}), ::testing::IsEmpty());

  // The command form of the same check: problem lines go to the first stream and the summary to
  // the second, so a clean scene leaves the first one empty.
  std::ostringstream out, err;
  EXPECT_EQ(app::RunLint("", out, err), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_THAT(err.str(), HasSubstr("0 problems"));
}

struct Case {
  const char* name;
  std::function<void(json& room)> breakIt;
  std::vector<std::string> says;  // one per expected line, each in the line that names it
};

// Each case breaks a copy of the fixture and lists the expected lines in the order the lint gives
// them. An empty list means that the change must be accepted.
TEST_F(Lint, EachProblemOfABrokenRoomIsOneLineNamingItsObject) {
  const Case cases[] = {
      {"no trash",
       [](json& r) {
         // Both items have to go: with one trash item still active the room would not be without
         // trash.
         Part(r, "Can")["active"] = false;
         Part(r, "Paper")["active"] = false;
       },
       {"Room1.json: Room: no active trash item (Zem_Trash): the trash stage can never end"}},
      {"no repairable",
       [](json& r) { RemoveComponent(Part(r, "Chair"), "Zem_Repair"); },
       {"Room1.json: Room: no active repairable (Zem_Repair)"}},
      {"first room without a bin",
       [](json& r) { Part(r, "Bin")["active"] = false; },
       {"Room1.json: Room: the first level holds no active bin (Zem_Box)"}},
      {"first room with one dirt patch",
       [](json& r) { Part(r, "Dirt2")["active"] = false; },
       {"Room: the first level holds 1 active dirt patch (Zem_Dirty): its tutorial hand needs two"}},
      {"dirt without its counter",
       [](json& r) { RemoveComponent(Part(r, "Dirt1"), "ChangedTexelCounter"); },
       {"Room/Dirt1: dirt patch without its counter (ChangedTexelCounter)"}},
      {"repaired form showing from the start",
       [](json& r) { Part(r, "ChairFixed")["active"] = true; },
       {"Room/Chair: its repaired form Room/ChairFixed is active from the start"}},
      {"repaired form inside the broken piece",
       [](json& r) { ComponentOf(Part(r, "Chair"), "Zem_Repair")["_NEW_ONE"] = "Room/Chair/Seat"; },
       {"Room/Chair: its repaired form Room/Chair/Seat is part of the broken piece"}},
      {"no repaired form",
       [](json& r) { ComponentOf(Part(r, "Chair"), "Zem_Repair").erase("_NEW_ONE"); },
       {"Zem_Repair._NEW_ONE"}},
      {"trash beyond a wall",
       [](json& r) {
         // Beyond the wall but still above something solid, so one line is expected; the case at x
         // = -7 below is past the floor too and gets two.
         Part(r, "Paper")["position"] = {-4.6, 0.25, -1.2};
       },
       {"Room/Paper: trash starts outside the room's barriers (beyond Room/WallLeft)"}},
      {"trash beyond the invisible fence",
       [](json& r) {
         Part(r, "Paper")["position"] = {0.3, 0.25, -4.6};
       },
       {"Room/Paper: trash starts outside the room's barriers (beyond Room/Fence)"}},
      {"trash off the floor",
       [](json& r) {
         Part(r, "Paper")["position"] = {-7, 0.25, -1.2};
       },
       {"Room/Paper: trash starts outside the room: nothing solid below it",
        "Room/Paper: trash starts outside the room's barriers (beyond Room/WallLeft)"}},
      {"trash inside the table",
       [](json& r) {
         Part(r, "Paper")["position"] = {1.2, 0.3, 2.2};
       },
       {"Room/Paper: trash starts inside another solid (Room/Table)"}},
      {"bin without its catch area",
       [](json& r) { RemoveComponent(Part(r, "Bin"), "BoxCollider"); },
       {"Room/Bin: bin without a catch area"}},
      {"low bin under a shelf",
       [](json& r) {
         // A catch area of 1 x 1 x 1 whose underside is level with the bin's origin, so that the
         // shelf added below, 1.6 wide and deep, can cover it whole.
         json& area = ComponentOf(Part(r, "Bin"), "BoxCollider");
         area["center"] = {0, 0.5, 0};
         area["size"] = {1, 1, 1};
         r["children"].push_back({{"name", "Shelf"},
                                  {"position", {1.8, 2.5, -2.6}},
                                  {"components", {{{"type", "BoxCollider"}, {"size", {1.6, 0.1, 1.6}}}}},
                                  {"children",
                                   {{{"name", "Board"},
                                     {"scale", {1.6, 0.1, 1.6}},
                                     {"components", {{{"type", "MeshRenderer"}, {"color", "#ffffff"}}}}}}}});
       },
       {"Room/Bin: bin's catch area is covered by Room/Shelf: trash let go above it lands there first"}},
      {"bin with its catch area up in the air",
       [](json& r) {
         ComponentOf(Part(r, "Bin"), "BoxCollider")["center"] = {0, 14, 0};
       },
       {"Room/Bin: bin's catch area is above the height trash is carried at (Room/"}},
      {"bin beyond a fence too high to carry trash over",
       [](json& r) {
         // The same place as in the low fence case below. Only the fence's collider differs, 20
         // high here, and that turns an accepted bin into a problem.
         Part(r, "Bin")["position"] = {1.8, 0.7, -5.5};
         ComponentOf(Part(r, "Fence"), "BoxCollider")["size"] = {8.4, 20, 0.2};
       },
       {"Room/Bin: bin's catch area is outside the room's barriers (beyond Room/Fence, at the height trash is "
        "carried at)"}},
      {"bin out of sight",
       [](json& r) {
         Part(r, "Bin")["position"] = {9, 0.7, -2.6};
       },
       {"Room/Bin: bin's catch area is off the screen"}},
      {"bin beyond a low fence",
       [](json& r) {
         // Trash can be carried over the fixture's own fence, so a bin behind it is no problem and
         // no line may come.
         Part(r, "Bin")["position"] = {1.8, 0.7, -5.5};
       },
       {}},
      {"a crate through the broken chair's back",
       [](json& r) {
         // The crate has a renderer and no collider, so this line cannot come from a check of
         // colliders.
         r["children"].push_back({{"name", "Crate"},
                                  {"position", {-3.0, 0.5, 2.7}},
                                  {"scale", {0.5, 0.5, 0.5}},
                                  {"components", {{{"type", "MeshRenderer"}, {"color", "#aa8844"}}}}});
       },
       {"Room/Chair/Back: buried in Room/Crate"}},
      {"the table through the repaired chair",
       [](json& r) {
         // The repaired chair is inactive in the fixture, so this shows that the lint also looks
         // at a form that appears only after the repair.
         Part(r, "Table")["position"] = {-2.2, 0, 2.9};
       },
       {"Room/ChairFixed/Back: buried in Room/Table/Top"}},
      {"dirt the colour of the floor",
       [](json& r) { ComponentOf(Part(r, "Dirt2"), "PaintableSurface")["dirtColor"] = "#d2ad7e"; },
       {"Room/Dirt2: dirt colour #d2ad7e is too close to the surface under it (Room/Floor, #d9b382)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps the breaks from adding up.
    json broken = room;
    c.breakIt(broken);
    const std::vector<std::string> lines = LintRooms({broken});
    // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
    // The cases after it are then not run.
    ASSERT_EQ(lines.size(), c.says.size()) << ::testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_THAT(lines[i], HasSubstr(c.says[i]));
    for (const std::string& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

// The first template's own rules hold for it alone; a later one needs only trash and a
// repairable. The exit code and the summary follow the lines.
TEST_F(Lint, OnlyTheFirstTemplateNeedsABinAndTwoDirtPatches) {
  // Breaks both rules that hold for the first level only: no active bin, and a single dirt patch.
  json later = room;
  Part(later, "Bin")["active"] = false;
  Part(later, "Dirt2")["active"] = false;
  EXPECT_THAT(LintRooms({room, later}), ::testing::IsEmpty());
  // The same two rooms in the other order. The broken one is now written as Room1.json and plays
  // first, so its two faults are reported: exit code 1 and "2 problems".
  const fs::path scene = WriteScene(dir, {later, room});
  std::ostringstream out, err;
  EXPECT_EQ(app::RunLint(scene.string(), out, err), 1);
  EXPECT_THAT(out.str(), HasSubstr("Room1.json: Room: the first level holds no active bin"));
  EXPECT_THAT(err.str(), HasSubstr("2 problems"));
}

}  // namespace
}  // namespace zem::test
