// The game's files are read through SDL_RWops, as on a phone: the program installs that
// back-end before anything reads, and every kind of data file the game reads while a level is
// played (the scene, the level templates, the settings, the font) goes through the installed
// back-end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "app/game_app.hpp"
#include "engine/platform/sdl_file_reader.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

std::mutex gReadMutex;
std::set<std::string> gRead;

FileText RecordedSdlRead(const std::string& path, std::uintmax_t maxBytes) {
  {
    std::lock_guard lock(gReadMutex);
    gRead.insert(path);
  }
  return ReadSdlFile(path, maxBytes);
}

// Whether a path read ends in suffix.
bool Read(const std::string& suffix) {
  std::lock_guard lock(gReadMutex);
  for (const std::string& p : gRead)
    if (p.size() >= suffix.size() && p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
  return false;
}

TEST(FileLayer, ALevelPlayedReadsEveryDataFileThroughTheInstalledBackend) {
  const fs::path dir = TempDir("file-layer");
  SetFileReaderBackend(&RecordedSdlRead, kSdlFileReaderName);
  app::AppOptions o;
  o.autoplay = 1;  // not headless: the stage pictures are drawn, so the renderer reads its files too
  o.mute = true;
  o.dataDir = dir.string();
  std::ostringstream out, err;
  const int code = app::RunApp(o, out, err);
  SetFileReaderBackend(nullptr);
  ASSERT_EQ(code, 0) << err.str();
  for (const char* file :
       {"data/scene.json", "data/levels/level1.json", "data/settings/ads.json", "data/settings/privacy.json",
        "data/settings/feedback.json", "data/remote_config.json", "data/social.json", ".ttf"})
    EXPECT_TRUE(Read(file)) << file << " was not read through the back-end";
  std::ifstream log(dir / "zem-cleaner.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("file reader: SDL_RWops"), std::string::npos);
}

// The program itself reads through SDL: its log says so.
TEST(FileLayer, TheProgramReadsThroughSdl) {
  const fs::path dir = TempDir("file-layer-program");
  const std::string command =
      std::string("'") + ZEM_CLEANER_EXE + "' --headless --frames 1 --data-dir '" + dir.string() + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream log(dir / "zem-cleaner.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("file reader: SDL_RWops"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace zem::test
