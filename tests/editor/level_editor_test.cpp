// The edit operations on the game's engine without a window: picking by a ray, moving,
// turning, field edits, adding, duplicating and deleting, each taken back by undo to the exact
// data before and made again by redo; saving and reading back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/game_session.hpp"
#include "app/level_reload.hpp"
#include "editor/level_editor.hpp"
#include "editor/level_file.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "game/flow/zem_main.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The game on a copy of the data folder (saves write its level files), level 1 open for editing.
class EditorTest : public ::testing::Test {
 public:
  // Everything runs on a throwaway copy: the scene path points into the copied data folder, so the
  // level file the editor opens and later saves is the copy's, and the play data goes to a
  // separate save folder. Each ASSERT stops the set-up before a null session or editor could be
  // dereferenced.
  void SetUp() override {
    dir_ = test::TempDir("editor");
    fs::copy(test::SourcePath("data"), dir_ / "data", fs::copy_options::recursive);
    app::SessionOptions o;
    o.scenePath = (dir_ / "data" / "scene.json").string();
    o.dataDir = (dir_ / "save").string();
    o.logToStderr = false;
    std::string why;
    session_ = app::GameSession::Open(o, &why);
    ASSERT_TRUE(session_) << why;
    session_->engine().RunFrame(1.0f / 60.0f);  // the level controller starts
    editor_ = LevelEditor::Open(session_->engine(), *session_->main(), 0, &why);
    ASSERT_TRUE(editor_) << why;
    // Kept so that the save test can compare the file's raw bytes on disk, apart from what the
    // editor holds in memory.
    file_ = editor_->file();
  }
  void TearDown() override {
    // The editor works on the session's engine and main object, so it goes first. The error_code
    // overload keeps a failed clean-up from throwing out of TearDown.
    editor_.reset();
    session_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The child of the level's root named so.
  NodePath Top(const std::string& name) const {
    // The name is looked up in the current data on each call, so a path stays right after an edit
    // has shifted the indices. The first match wins. ASSERT cannot be used in a function that
    // returns a value, so a missing name records a failure and gives an empty path.
    const json& children = editor_->document().level()["children"];
    for (std::size_t i = 0; i < children.size(); ++i)
      if (children[i].value("name", "") == name) return {int(i)};
    ADD_FAILURE() << "no " << name;
    return {};
  }
  // A ray straight down onto the middle of an object's top.
  Ray Down(const NodePath& path) const {
    // The ray starts 20 units above the object's world position, so the path must name an object
    // that is built.
    const Vec3 p = editor_->ObjectAt(path)->transform().position();
    return Ray{p + Vec3(0, 20, 0), Vec3(0, -1, 0)};
  }

  fs::path dir_;
  std::unique_ptr<app::GameSession> session_;
  std::unique_ptr<LevelEditor> editor_;
  std::string file_;
};

TEST_F(EditorTest, OpensTheLevelWithTimeStoppedAndBuildsItAsInPlay) {
  Engine& engine = session_->engine();
  EXPECT_EQ(engine.clock().timeScale, 0.0f);
  ASSERT_NE(editor_->root(), nullptr);
  EXPECT_EQ(editor_->root()->name(), "Level1");
  EXPECT_TRUE(editor_->problems().empty()) << editor_->problems().front().Line();
  // The built objects follow the data: the entry's pose is the object's.
  const Vec3 at = editor_->ObjectAt(Top("Can"))->transform().localPosition();
  EXPECT_NEAR(at.x, -1.6f, 1e-5f);
  EXPECT_NEAR(at.z, -2.4f, 1e-5f);
  const Vec3 before = editor_->ObjectAt(Top("Can"))->transform().position();
  for (int i = 0; i < 30; ++i) engine.RunFrame(1.0f / 60.0f);
  // Compared exactly, not within a tolerance: with the time scale at 0, thirty frames must not
  // shift the object at all.
  EXPECT_EQ(editor_->ObjectAt(Top("Can"))->transform().position(), before) << "nothing falls while editing";
}

TEST_F(EditorTest, ARaySelectsTheTopLevelObjectThenTheNextPartDown) {
  const NodePath can = Top("Can");
  // Pick is asked before SelectByRay with the same ray. That the selection still begins at the
  // top-level object shows that Pick did not advance it.
  EXPECT_EQ(editor_->Pick(Down(can)), (NodePath{can[0]}));
  EXPECT_EQ(editor_->SelectByRay(Down(can)), (NodePath{can[0]}));
  // The chair's seat: the first click takes the chair, the second the seat.
  const NodePath chair = Top("Chair");
  const Ray seat = Down(NodePath{chair[0], 0});
  // The result depends on what is already selected. The can is selected here, so the ray starts
  // again at the top of the chair; repeating it with the chair selected goes one level down.
  EXPECT_EQ(editor_->SelectByRay(seat), chair);
  EXPECT_EQ(editor_->SelectByRay(seat), (NodePath{chair[0], 0}));
  // Nothing under the ray clears the selection.
  EXPECT_EQ(editor_->SelectByRay(Ray{{0, 50, 0}, {0, 1, 0}}), std::nullopt);
}

// Each edit changes the data and the built level; undo gives back the exact data before it and
// redo the data after it, with the level built from each.
TEST_F(EditorTest, EveryEditIsUndoneToTheExactDataBeforeAndRedone) {
  struct Case {
    const char* what;
    // The lambdas capture nothing and get the editor and the fixture as arguments. The result
    // tells whether the edit was made.
    std::function<bool(LevelEditor&, EditorTest&)> edit;
    // Runs twice for each case, after the edit and again after the redo, so it must only read.
    std::function<void(LevelEditor&, EditorTest&)> check;  // after the edit
  };
  const Case cases[] = {
      {"move",
       [](LevelEditor& e, EditorTest& t) {
         return e.Move(t.Top("Paper"), {1.25f, 0.2725f, 0.5f});
       },
       [](LevelEditor& e, EditorTest& t) {
         EXPECT_EQ(e.document().Node(t.Top("Paper"))->at("position"), json::parse("[1.25, 0.2725, 0.5]"));
         EXPECT_NEAR(e.ObjectAt(t.Top("Paper"))->transform().localPosition().x, 1.25f, 1e-5f);
       }},
      {"rotate", [](LevelEditor& e, EditorTest& t) { return e.Rotate(t.Top("Can"), 175); },
       [](LevelEditor& e, EditorTest& t) {
         // The angle is stored wrapped: -165 is 195 - 360, as a start of 20 turned by 175 gives.
         EXPECT_EQ(e.document().Node(t.Top("Can"))->at("rotation"), json::parse("[0, -165.0, 0]"));
       }},
      {"field", [](LevelEditor& e, EditorTest& t) { return e.SetField(t.Top("Floor"), 0, "color", "#102030"); },
       [](LevelEditor& e, EditorTest& t) {
         // Read from the built renderer, not from the data, to show that the edit reached the
         // level. Hex 10 is 16 and hex 30 is 48, each scaled by 255.
         const Color c = e.ObjectAt(t.Top("Floor"))->GetComponent<MeshRenderer>()->material.color;
         EXPECT_NEAR(c.x, 16 / 255.0f, 1e-4f);
         EXPECT_NEAR(c.z, 48 / 255.0f, 1e-4f);
       }},
      {"add",
       [](LevelEditor& e, EditorTest&) {
         const auto at = e.Add(std::nullopt, {0.5f, 0.5f, 0.5f});
         EXPECT_EQ(e.selection(), at) << "the new object is selected";
         return at.has_value();
       },
       [](LevelEditor& e, EditorTest&) {
         // A new object without a parent path is appended, so its index is the child count less
         // one.
         const int n = int(e.document().level()["children"].size());
         EXPECT_EQ(e.document().level()["children"][std::size_t(n - 1)].value("name", ""), "Object");
         EXPECT_NE(e.ObjectAt({n - 1}), nullptr);
       }},
      {"duplicate", [](LevelEditor& e, EditorTest& t) { return e.Duplicate(t.Top("Can")).has_value(); },
       [](LevelEditor& e, EditorTest& t) {
         // The copy is inserted straight after its original. Top("Can") still finds the original,
         // because the copy has another name.
         const NodePath copy{t.Top("Can")[0] + 1};
         EXPECT_EQ(e.document().Node(copy)->value("name", ""), "Can (2)");
         EXPECT_EQ(e.ObjectAt(copy)->name(), "Can (2)");
         EXPECT_EQ(t.session_->main()->trash().size(), 6u) << "the copy is a trash item of the level";
       }},
      {"delete", [](LevelEditor& e, EditorTest& t) { return e.Delete(t.Top("Bin")); },
       [](LevelEditor& e, EditorTest&) {
         // Deleting the bin succeeds and is reported as a problem, unlike a field value the loader
         // refuses, which fails the edit itself.
         ASSERT_FALSE(e.problems().empty()) << "the first level needs its bin";
         EXPECT_NE(e.problems().front().what.find("bin"), std::string::npos) << e.problems().front().Line();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, not a reference, since the edit changes the document underneath.
    const json before = editor_->document().level();
    ASSERT_TRUE(c.edit(*editor_, *this));
    const json after = editor_->document().level();
    // Without this, an edit that did nothing would pass the undo and redo checks.
    EXPECT_NE(after, before);
    c.check(*editor_, *this);
    ASSERT_TRUE(editor_->Undo());
    EXPECT_EQ(editor_->document().level(), before);
    // Counted on the running game, so the level must have been rebuilt too: the duplicate's sixth
    // item is gone again.
    EXPECT_EQ(session_->main()->trash().size(), 5u);
    EXPECT_TRUE(editor_->problems().empty());
    ASSERT_TRUE(editor_->Redo());
    EXPECT_EQ(editor_->document().level(), after);
    c.check(*editor_, *this);
    // Leaves the data as the next case expects it, which the fixed count of five and the empty
    // problem list rely on.
    ASSERT_TRUE(editor_->Undo());
  }
  // Undoing back to the opened data counts as unchanged, however many edits came between.
  EXPECT_FALSE(editor_->dirty());
}

TEST_F(EditorTest, AFieldTheLoaderRefusesIsTakenBackWithItsMessage) {
  const json before = editor_->document().level();
  EXPECT_FALSE(editor_->SetField(Top("Floor"), 0, "color", "not a colour"));
  // The match can only come from the field's name: the refused value is spelled "colour", which
  // does not contain "color".
  EXPECT_NE(editor_->lastError().find("color"), std::string::npos) << editor_->lastError();
  EXPECT_EQ(editor_->document().level(), before);
  EXPECT_NE(editor_->root(), nullptr);
}

TEST_F(EditorTest, LongHistoriesUndoAllTheWayBack) {
  const json before = editor_->document().level();
  const NodePath paper = Top("Paper");
  // A document on its own, so the 40000 steps change only data and build no level.
  LevelDocument doc(before);
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(doc.SetKey(paper, "position", json::array({i * 0.001, 0.27, 0})));
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(doc.Undo());
  // Exactly as many undos as edits empty the history, so steps are neither merged nor dropped.
  EXPECT_FALSE(doc.canUndo());
  EXPECT_EQ(doc.level(), before);
}

TEST_F(EditorTest, SavesOneLineForOneFieldAndTheSameBytesWhenUnchanged) {
  const std::string original = test::ReadFileText(file_);
  std::string why;
  ASSERT_TRUE(editor_->Save(&why)) << why;
  EXPECT_EQ(test::ReadFileText(file_), original) << "an unchanged level is saved byte for byte";

  ASSERT_TRUE(editor_->SetField(Top("Floor"), 0, "color", "#102030"));
  EXPECT_TRUE(editor_->dirty());
  ASSERT_TRUE(editor_->Save(&why)) << why;
  EXPECT_FALSE(editor_->dirty());
  const std::string saved = test::ReadFileText(file_);
  // Text after the last newline is not returned: "a\nb" gives only "a".
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      out.push_back(text.substr(at, nl - at));
    return out;
  };
  const auto a = lines(original), b = lines(saved);
  // Must stop the test on a mismatch, because the loop below indexes both lists by the first one's
  // size.
  ASSERT_EQ(a.size(), b.size());
  int differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  EXPECT_EQ(differ, 1);
  // No file of this name may be left beside the level after a successful save.
  EXPECT_FALSE(fs::exists(file_ + ".saving"));

  // Read back: the same objects and fields.
  const json edited = editor_->document().level();
  ASSERT_TRUE(editor_->Reload(&why)) << why;
  EXPECT_EQ(editor_->document().level(), edited);
  // Reading the file back starts a new history, so edits from before it can no longer be undone.
  EXPECT_FALSE(editor_->document().canUndo());
}

TEST_F(EditorTest, PlayRunsTheEditedLevelAndStopGivesItBackAsBefore) {
  Engine& engine = session_->engine();
  ASSERT_TRUE(editor_->Move(Top("Paper"), {2.5f, 0.2725f, 0.5f}));
  const json edited = editor_->document().level();
  editor_->Play();
  EXPECT_GT(engine.clock().timeScale, 0.0f);
  // Checked before any frame runs, while physics has not yet had a chance to move the paper.
  EXPECT_NEAR(editor_->ObjectAt(Top("Paper"))->transform().localPosition().x, 2.5f, 1e-5f);
  // Two seconds of play at 60 frames a second, in which objects may move; stopping must return
  // them to the edited data.
  for (int i = 0; i < 120; ++i) engine.RunFrame(1.0f / 60.0f);
  editor_->Stop();
  EXPECT_EQ(engine.clock().timeScale, 0.0f);
  EXPECT_EQ(editor_->document().level(), edited);
  EXPECT_NEAR(editor_->ObjectAt(Top("Paper"))->transform().localPosition().x, 2.5f, 1e-5f);
}

}  // namespace
}  // namespace zem::editor
