// The level files' one layout: the data/levels files are kept in it, and keeping them so left
// every object the game builds from them, and every field it reads, as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/game_session.hpp"
#include "editor/level_file.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/data/template_library.hpp"
#include "game/flow/zem_main.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What the game builds from a level: every object's path, flags and pose as built, its
// components' types, and the data every field is read from.
std::string Digest(Object& o, const std::string& at) {
  char pose[256];
  const Transform& t = o.transform();
  const Vec3 p = t.localPosition(), s = t.localScale();
  const Quat q = t.localRotation();
  std::snprintf(pose, sizeof pose, " %d %d [%.6g %.6g %.6g] [%.6g %.6g %.6g %.6g] [%.6g %.6g %.6g]", o.activeSelf(),
                o.layer(), p.x, p.y, p.z, q.w, q.x, q.y, q.z, s.x, s.y, s.z);
  std::string out = at + pose;
  for (const auto& c : o.components()) out += " " + data::Registry::Global().NameOf(*c) + (c->enabled() ? "" : "(off)");
  out += "\n";
  for (Object* child : o.children()) out += Digest(*child, at + "/" + child->name());
  return out;
}

std::uint64_t Fnv(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST(LevelLayout, TheLevelFilesBuildTheObjectsAndFieldsTheyAlwaysHave) {
  // Taken from the files as they were before they were put into the one layout.
  const std::map<std::string, std::uint64_t> kBefore = {
      {"level1.json", 0x59a49679168dbe18ull}, {"level2.json", 0xf3bfcacd5d240266ull},
      {"level3.json", 0xb41d31c79c548aa5ull}, {"level4.json", 0x67a5dcffb9e0d8bdull},
      {"level5.json", 0xe864af8835e0184dull},
  };
  app::SessionOptions o;
  o.dataDir = test::TempDir("layout").string();
  o.logToStderr = false;
  o.reloadLevelFiles = false;
  std::string why;
  auto session = app::GameSession::Open(o, &why);
  ASSERT_TRUE(session) << why;
  Engine& engine = session->engine();
  for (const Template* tpl : session->main()->_LEVELS) {
    SCOPED_TRACE(tpl->file());
    Object* level = data::Instantiate(engine, *tpl, nullptr, &why);
    ASSERT_NE(level, nullptr) << why;
    const std::string digest = Digest(*level, level->name()) + tpl->data().dump();
    engine.DestroyImmediate(*level);
    const std::string name = fs::path(tpl->file()).filename().string();
    ASSERT_TRUE(kBefore.count(name)) << "a level file this test does not know";
    EXPECT_EQ(Fnv(digest), kBefore.at(name)) << digest.substr(0, 2000);
  }
}

TEST(LevelLayout, TheLevelFilesAreInTheOneLayout) {
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(test::SourcePath("data/levels"))) {
    SCOPED_TRACE(e.path().string());
    const std::string text = test::ReadFileText(e.path());
    EXPECT_EQ(CanonicalLevelText(json::parse(text)), text);
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace zem::editor
