#include "app/game_session.hpp"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/device/device.hpp"
#include "engine/store/store.hpp"
#include "game/flow/zem_main.hpp"
#include "game/game_types.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace fs = std::filesystem;

namespace zem::app {
namespace {

fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

void RegisterTypesOnce() {
  static const bool done = [] {
    RegisterGameTypes(data::Registry::Global());
    return true;
  }();
  (void)done;
}

}  // namespace

std::string DefaultScenePath() {
  std::vector<fs::path> candidates;
  const fs::path exeDir = ExecutableDir();
  if (!exeDir.empty()) {
    candidates.push_back(exeDir / "data" / "scene.json");
    candidates.push_back(exeDir.parent_path() / "share" / "zem-cleaner" / "data" / "scene.json");
  }
#ifdef ZEM_SOURCE_DIR
  candidates.push_back(fs::path(ZEM_SOURCE_DIR) / "data" / "scene.json");
#endif
  candidates.push_back(fs::current_path() / "data" / "scene.json");
  for (const fs::path& p : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
  }
  return "";
}

std::unique_ptr<GameSession> GameSession::Open(const SessionOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<GameSession> {
    if (error) *error = why;
    return nullptr;
  };
  const std::string scene = options.scenePath.empty() ? DefaultScenePath() : options.scenePath;
  if (scene.empty()) return fail("no scene file found (looked for data/scene.json); pass one with --scene");
  std::error_code ec;
  if (!fs::is_regular_file(scene, ec)) return fail(scene + ": no such scene file");

  RegisterTypesOnce();

  // Everything below belongs to the new engine and goes with it.
  std::unique_ptr<GameSession> s(new GameSession());
  s->engine_ = std::make_unique<Engine>();
  Engine& engine = *s->engine_;
  engine.logSinks().SetStderr(options.logToStderr);
  engine.logSinks().SetCapture(options.captureLog);
  if (!options.dataDir.empty()) Device::SetDataDirectory(options.dataDir);
  const std::string dir = Device::DataDirectory();
  if (!engine.logSinks().SetFile((fs::path(dir) / "zem-cleaner.log").string()))
    Log::Console(LogLevel::Warning, "cannot open the log file in " + dir + "; no log file is kept for this run");
  KeyValueStore::OpenDefault((fs::path(dir) / "store.sqlite3").string());
  auto analytics = std::make_unique<sdk::DesktopAnalytics>();
  analytics->SetOutputFile((fs::path(dir) / "analytics.jsonl").string());
  sdk::Analytics::Use(engine, std::move(analytics));

  s->dataDir_ = dir;
  s->scenePath_ = scene;
  data::LoadResult loaded = data::LoadScene(engine, scene);
  if (!loaded.ok) return fail(loaded.error);
  if (!s->main()) return fail(scene + ": the scene has no level controller (Zem_Main)");
  return s;
}

GameSession::~GameSession() {
  if (engine_ && !quit_) engine_->Quit();
  engine_.reset();  // the store, the log file and the analytics file close with it
}

Zem_Main* GameSession::main() const {
  if (!engine_) return nullptr;
  for (Object* root : engine_->roots())
    if (auto* m = root->GetComponentInChildren<Zem_Main>(true)) return m;
  return nullptr;
}

}  // namespace zem::app
