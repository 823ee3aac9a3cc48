#pragma once
// One game: the data directory (save store, log file, analytics file), the component types,
// an engine and the loaded scene. The windowed and headless runners and the end-to-end tests
// all start the game this way.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/data_dir_lock.hpp"
#include "engine/core/engine.hpp"

class Zem_Main;

namespace zem::sdk {
class DesktopAnalytics;
}

namespace zem::app {

struct SessionOptions {
  std::string scenePath;  // "" = DefaultScenePath()
  std::string dataDir;    // "" = the per-user data directory
  bool logToStderr = true;
  bool captureLog = false;  // keep log lines in memory (tests read them)
  // The analytics stand-in's remote configuration: a local JSON file ("" = DefaultDataFile
  // ("remote_config.json")), or, when a URL is given (here or in ZEM_REMOTE_CONFIG_URL), a
  // GET of that URL; read or fetched this many real seconds after the SDK started.
  std::string remoteConfigFile;
  std::string remoteConfigUrl;
  bool remoteConfigUrlFromEnvironment = true;  // an empty remoteConfigUrl takes ZEM_REMOTE_CONFIG_URL
  float remoteConfigDelay = 1.5f;
  // What the social SDK stand-in does (sdk::LoadSocialSettings); "" = DefaultDataFile
  // ("social.json"), and its defaults when there is none.
  std::string socialSettingsFile;
  // The ad manager's deployment settings (data/settings/ads.json's format) in place of the
  // file the scene names: another script for the ad and attribution stand-ins, e.g. one where
  // the consent dialog applies or every load fails. "" = the scene's own. The scene must hold
  // an ad manager then.
  std::string adsSettingsFile;
  Screen screen;  // the screen the scene is laid out for until a window reports its own
  // The run's timeline (engine/core/timeline.hpp) as JSON lines into this file ("" = none),
  // and kept in memory when captureTimeline (tests read Timeline::Lines).
  std::string timeline;
  bool captureTimeline = false;
  // The collector that analytics events and ad revenue records are shipped to (a ClickHouse
  // HTTP endpoint, services/shipping/event_shipper.hpp); "" = none, nothing is sent.
  std::string collector;
  // Runs once the store, the log and the SDK stand-ins are set up and before the scene
  // loads (a recorder notes the save data here, a replay puts the recorded data back).
  std::function<void(Engine&)> beforeScene;
  // Level files changed on disk while the game runs are taken at once (app/level_reload.hpp).
  // Off for runs that must repeat exactly (recordings and their replays).
  bool reloadLevelFiles = true;
  // Level dirt made on a worker while the scene is read, ahead of the levels (headless play,
  // many times faster than real time); a window makes each level's dirt as it is built.
  bool makeDirtAhead = true;
};

class GameSession {
 public:
  // Opens the data directory (store.sqlite3, zem-cleaner.log, analytics.jsonl in it), registers
  // the component types, makes an engine, chooses the SDK stand-ins and loads the scene. Returns nullptr with a message
  // naming the problem (a missing or malformed scene file, a timeline file that cannot be
  // written, a data directory that cannot be made or used) when the game cannot start; then
  // *inUse (when given) says whether another game holds the data directory.
  static std::unique_ptr<GameSession> Open(const SessionOptions& options, std::string* error, bool* inUse = nullptr);
  // Quits the engine (OnQuit runs), then closes the log and analytics files and the store.
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  Engine& engine() { return *engine_; }
  // The analytics stand-in chosen for the engine (owned by it).
  sdk::DesktopAnalytics* analytics() const { return analytics_; }
  const std::string& dataDir() const { return dataDir_; }
  const std::string& scenePath() const { return scenePath_; }
  // The scene's level controller (the loader guarantees one is present).
  Zem_Main* main() const;
  // Hands the engine to a runner that quits it itself (the windowed loop does).
  void MarkQuit() { quit_ = true; }

 private:
  GameSession() = default;
  DataDirLock lock_;  // released after the engine has closed every file in the directory
  std::unique_ptr<Engine> engine_;
  // The session's engine is the current one while the session is open (for the game's static
  // names outside frames: the scene's creation, the report at the end).
  std::optional<Engine::CurrentScope> current_;
  std::string dataDir_, scenePath_;
  sdk::DesktopAnalytics* analytics_ = nullptr;
  bool quit_ = false;
};

// Registers every component type the program's scenes may name (the engine's, the game's, the
// services' and the app's own); the first call does it, later ones find the types there.
void RegisterProgramTypes();

// The default scene: data/scene.json beside the executable, in its installed data directory
// (../share/zem-cleaner), in the source tree it was built from, or under the working
// directory, whichever exists first. "" when none does.
std::string DefaultScenePath();
// Any file of the data folder (data/<name>), looked for in the same places.
std::string DefaultDataFile(const std::string& name);

}  // namespace zem::app
