/*
 * Gives each test its own engine and data directory, and searches the captured log. Setup makes
 * the engine current before touching log, device or store. Teardown ends the scope, then the
 * engine, and deletes the directory last.
 */
#include "scene_test.hpp"

#include <unistd.h>
#include <algorithm>
#include <atomic>

#include "engine/device/device.hpp"
#include "engine/store/store.hpp"

namespace zem::test {

std::string SourcePath(const std::string& relative) { return std::string(ZEM_SOURCE_DIR) + "/" + relative; }

std::filesystem::path TempDir(const std::string& tag) {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("zem-test-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  // Process ids get reused, so an earlier run may have left a directory of this name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void SceneTest::SetUp() {
  NewEngine();
  Log::SetStderr(false);
  dataDir = TempDir("scene");
  Device::SetDataDirectory(dataDir.string());
  KeyValueStore::OpenDefault((dataDir / "store.sqlite3").string());
}

Engine& SceneTest::NewEngine() {
  // The scope was built on the old engine, so it ends first.
  current.reset();
  engine.reset();
  engine = std::make_unique<Engine>();
  current.emplace(*engine);
  return *engine;
}

void SceneTest::TearDown() {
  current.reset();
  engine.reset();  // its store, log capture and every other piece of state go with it
  // With an error code, a failed removal doesn't throw out of teardown.
  std::error_code ec;
  std::filesystem::remove_all(dataDir, ec);
}

int CapturedLinesWith(const std::string& text) {
  int n = 0;
  for (const std::string& line : Log::CapturedTexts()) n += line.find(text) != std::string::npos;
  return n;
}

bool SceneTest::LogHas(const std::string& text) const { return LogCount(text) > 0; }

// Counts lines equal to text as a whole; CapturedLinesWith also matches part of a line.
int SceneTest::LogCount(const std::string& text) const {
  auto lines = Log::CapturedTexts();
  return int(std::count(lines.begin(), lines.end(), text));
}

}  // namespace zem::test
