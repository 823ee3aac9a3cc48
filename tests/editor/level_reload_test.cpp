// Level files changed on disk while the game runs: a sound change is built at once and the
// level restarts; a broken file keeps the level as it is and says why, on screen and in the log.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/game_session.hpp"
#include "app/level_reload.hpp"
#include "editor/level_file.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every test plays on its own copy of the data directory, so writing level1.json leaves the source
// tree as it was. The session opens on the copy's scene.json and saves beside it. The tests then
// follow one path: write the file, run enough frames for a look at the files, and ask the level
// what happened.
class LevelReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::TempDir("reload");
    fs::copy(test::SourcePath("data"), dir_ / "data", fs::copy_options::recursive);
    file_ = dir_ / "data" / "levels" / "level1.json";
    SessionOptions o;
    o.scenePath = (dir_ / "data" / "scene.json").string();
    o.dataDir = (dir_ / "save").string();
    o.logToStderr = false;
    // The broken-file test searches the captured log for the reload message.
    o.captureLog = true;
    std::string why;
    session_ = GameSession::Open(o, &why);
    // A failure here skips the test body but not TearDown, where resetting the null session does
    // nothing.
    ASSERT_TRUE(session_) << why;
    Frames(10);
  }
  void TearDown() override {
    // The session closes before its files go. The error_code overload keeps a failed removal from
    // throwing.
    session_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Steps of a fixed sixtieth of a second: 60 frames are one second of game time, however long
  // they take to run.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) session_->engine().RunFrame(1.0f / 60.0f);
  }
  void Write(const std::string& text) {
    std::string why;
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(editor::WriteFileReplacing(file_.string(), text, &why)) << why;
  }
  // Looked up anew on each call, so that after a reload it gives the paper of the level now
  // current and not one from the level replaced.
  Object* Paper() const { return session_->main()->level()->Find("Paper"); }
  // The line shown over the game, or "" when none is.
  std::string Shown() const {
    // A message object that is there but inactive counts as nothing shown.
    for (Object* r : session_->engine().roots())
      if (r->name() == "LevelFileError" && r->activeSelf())
        if (Text* t = r->GetComponentInChildren<Text>()) return t->text;
    return "";
  }

  fs::path dir_, file_;
  std::unique_ptr<GameSession> session_;
};

TEST_F(LevelReloadTest, AChangedFieldIsBuiltWithinASecondAndTheLevelRestarts) {
  Frames(60);  // into the level: the paper has settled where the file put it
  json level = json::parse(test::ReadFileText(file_));
  // By reference, so the new position goes into level itself and from there into the written text.
  for (json& c : level["children"])
    if (c["name"] == "Paper") c["position"] = json::array({2.5, 0.2725, 0.5});
  Write(editor::CanonicalLevelText(level));
  Frames(int(LevelReload::kPollSeconds * 60) + 5);  // a little more than one look at the files
  ASSERT_NE(Paper(), nullptr);
  EXPECT_NEAR(Paper()->transform().position().x, 2.5f, 0.05f);
  EXPECT_NEAR(Paper()->transform().position().z, 0.5f, 0.05f);
  EXPECT_EQ(session_->main()->trashCount(), 0) << "the level starts again at its first stage";
  EXPECT_EQ(Shown(), "");
}

TEST_F(LevelReloadTest, AChangeNotedWhileOffIsTakenOnceOnAgain) {
  Frames(60);
  LevelReload* reload = LevelReload::Of(session_->engine());
  ASSERT_NE(reload, nullptr);
  // While off, a change must be remembered as still to be taken, not merely marked as seen.
  reload->SetEnabled(false);
  json level = json::parse(test::ReadFileText(file_));
  for (json& c : level["children"])
    if (c["name"] == "Paper") c["position"] = json::array({2.5, 0.2725, 0.5});
  Write(editor::CanonicalLevelText(level));
  Frames(int(LevelReload::kPollSeconds * 60) * 2 + 5);  // looks that note the file, nothing written since
  ASSERT_NE(Paper(), nullptr);
  EXPECT_GT(std::fabs(Paper()->transform().position().x - 2.5f), 0.05f) << "not taken while off";
  reload->SetEnabled(true);
  // Nothing is written between switching on and this check, so the change can only come from what
  // was noted earlier.
  Frames(int(LevelReload::kPollSeconds * 60) + 5);
  ASSERT_NE(Paper(), nullptr);
  EXPECT_NEAR(Paper()->transform().position().x, 2.5f, 0.05f);
}

TEST_F(LevelReloadTest, ABrokenFileKeepsTheLevelAndShowsWhy) {
  struct Case {
    const char* what;
    std::string text;
    const char* said;  // part of the message
  };
  // Well-formed JSON with its fields untouched, but with the Bin child left out, so that it is the
  // lint that turns it down.
  json unlintable = json::parse(test::ReadFileText(file_));
  json kept = json::array();
  for (json& c : unlintable["children"])
    if (c["name"] != "Bin") kept.push_back(c);
  unlintable["children"] = kept;
  // The cases fail in three ways: an array cut off before its end, a size given as the word
  // "wide", and a level without its bin. Each message must contain the words that point to its own
  // cause.
  const Case cases[] = {
      {"malformed", "{\"name\": \"Level1\", \"children\": [", "malformed JSON"},
      {"bad field", std::string(R"({"name": "Level1", "components": [{"type": "Zem_Room", "_FLOOR_SIZE": "wide"}]})"),
       "_FLOOR_SIZE"},
      {"lint", editor::CanonicalLevelText(unlintable), "bin"},
  };
  // All cases run in one session, each overwriting the broken file before it, so the level has to
  // outlast three refusals in a row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Object* level = session_->main()->level();
    const Vec3 paper = Paper()->transform().position();
    Write(c.text);
    Frames(int(LevelReload::kPollSeconds * 60) + 5);
    // The same pointer as before the write means the level object was not replaced.
    EXPECT_EQ(session_->main()->level(), level) << "the level on screen stays";
    EXPECT_LT(glm::length(Paper()->transform().position() - paper), 0.02f) << "not built again where the file puts it";
    const LevelReload* reload = LevelReload::Of(session_->engine());
    ASSERT_NE(reload, nullptr);
    EXPECT_NE(reload->error().find(c.said), std::string::npos) << reload->error();
    EXPECT_NE(Shown().find(c.said), std::string::npos) << Shown();
    EXPECT_GT(test::CapturedLinesWith("level file not reloaded"), 0);
  }
}

}  // namespace
}  // namespace zem::app
