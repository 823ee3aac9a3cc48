/*
 * Turns the parsed command line into a session that is ready to start, with a recorder or a replay
 * attached when one was asked for. Prepare first turns away options that exclude each other, then
 * copies the command line into the session, then lets the replay or the recording branch overwrite
 * the fields it governs. Both branches leave a beforeScene hook that refers to an object the
 * Launch owns, so the Launch must live for as long as that hook can be called. A failed step
 * writes its reason to err and makes Prepare return nullptr, dropping the half-built Launch.
 */
#include "app/launch.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace zem::app {
namespace {

// The session's options from the command line alone.
SessionOptions FromCommandLine(const AppOptions& options) {
  SessionOptions so;
  so.scenePath = options.scene;
  so.dataDir = options.dataDir;
  so.logToStderr = false;  // the log goes to <data dir>/zem-cleaner.log
  so.remoteConfigFile = options.remoteConfigFile;
  so.remoteConfigUrl = options.remoteConfigUrl;
  so.remoteConfigDelay = options.remoteConfigDelay;
  so.timeline = options.timeline;
  so.collector = options.collector;
  // The environment is only a fallback: a collector given on the command line wins.
  if (const char* env = std::getenv("ZEM_COLLECTOR_URL"); so.collector.empty() && env) so.collector = env;
  so.socialSettingsFile = options.socialSettingsFile;
  so.adsSettingsFile = options.adsSettingsFile;
  so.screen = {options.width, options.height};
  return so;
}

bool StartReplay(const AppOptions& options, Launch& launch, std::ostream& out, std::ostream& err) {
  SessionOptions& so = launch.session;
  launch.replay = std::make_unique<RunReplay>();
  RunReplay& replay = *launch.replay;
  std::string why;
  if (!replay.Load(options.replay, &why)) {
    err << "zem-cleaner: " << why << "\n";
    return false;
  }
  const RunSetup& setup = replay.setup();
  if (so.scenePath.empty()) so.scenePath = setup.scene;
  // A scene named on the command line replaces the recorded one, so the check runs on the path
  // that will really be opened, before any other setting is taken over.
  if (std::string differs = replay.CheckData(so.scenePath); !differs.empty()) {
    err << "replay refused: " << differs << "\n";
    return false;
  }
  so.remoteConfigFile = setup.remoteConfigFile;
  // The recorded URL already contains what the environment supplied at recording time (see
  // StartRecording), so it is copied as it stands, even when empty.
  so.remoteConfigUrl = setup.remoteConfigUrl;
  so.remoteConfigUrlFromEnvironment = false;
  so.remoteConfigDelay = setup.remoteConfigDelay;
  so.collector.clear();  // what the recorded run shipped is not shipped again
  if (so.dataDir.empty()) {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and tmpl
    // holds the real directory name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "zem-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      err << "zem-cleaner: cannot make a data directory for the replay\n";
      return false;
    }
    so.dataDir = tmpl;
  }
  out << "replay: " << options.replay << ", " << replay.frames() << " frames"
      << (replay.complete() ? "" : " (the recorded run did not quit in order)") << ", data directory " << so.dataDir
      << "\n";
  if (!setup.remoteConfigUrl.empty())
    out << "replay: the recorded run fetched its remote configuration from a URL; web answers are not recorded, "
           "so the replay may differ\n";
  // The capture refers to the object on the heap, not to the local name, so it stays valid after
  // this function returns.
  so.beforeScene = [&replay](Engine& e) { replay.Begin(e); };
  return true;
}

bool StartRecording(const AppOptions& options, Launch& launch, std::ostream& err) {
  SessionOptions& so = launch.session;
  launch.recorder = std::make_unique<RunRecorder>();
  RunRecorder& recorder = *launch.recorder;
  std::string why;
  if (!recorder.Open(options.record, &why)) {
    err << "zem-cleaner: " << why << "\n";
    return false;
  }
  RunSetup setup;
  // An absolute path keeps the recording independent of the directory it was made in.
  setup.scene = fs::absolute(so.scenePath.empty() ? DefaultScenePath() : so.scenePath).lexically_normal().string();
  setup.sceneFiles = SceneStamps(setup.scene);
  setup.remoteConfigUrl = so.remoteConfigUrl;
  if (const char* env = std::getenv("ZEM_REMOTE_CONFIG_URL"); setup.remoteConfigUrl.empty() && env)
    setup.remoteConfigUrl = env;
  setup.remoteConfigFile = so.remoteConfigFile.empty() ? DefaultDataFile("remote_config.json") : so.remoteConfigFile;
  // The file is hashed only when no URL is in force; with a URL it is still named in the setup but
  // not listed among the settings.
  if (setup.remoteConfigUrl.empty() && !setup.remoteConfigFile.empty())
    setup.settings.push_back({"remote_config", setup.remoteConfigFile, FileHash(setup.remoteConfigFile)});
  setup.remoteConfigDelay = so.remoteConfigDelay;
  setup.headless = options.headless;
  so.scenePath = setup.scene;
  // setup is a local and is captured by value; the recorder is owned by launch and is captured by
  // reference.
  so.beforeScene = [&recorder, setup](Engine& e) { recorder.Begin(e, setup); };
  return true;
}

}  // namespace

std::unique_ptr<Launch> Launch::Prepare(const AppOptions& options, std::ostream& out, std::ostream& err) {
  // Both refusals come before anything is opened, so a rejected command line leaves no recording
  // file or temporary directory behind.
  if (!options.record.empty() && !options.replay.empty()) {
    err << "zem-cleaner: --record and --replay cannot be used together\n";
    return nullptr;
  }
  if (!options.adsSettingsFile.empty() && (!options.record.empty() || !options.replay.empty())) {
    err << "zem-cleaner: --ads-settings cannot be recorded or replayed; record with the scene's own settings\n";
    return nullptr;
  }
  auto launch = std::make_unique<Launch>();
  launch->session = FromCommandLine(options);
  if (!options.replay.empty() && !StartReplay(options, *launch, out, err)) return nullptr;
  if (!options.record.empty() && !StartRecording(options, *launch, err)) return nullptr;
  // Level files that change on disk are rebuilt, except where the run must repeat exactly.
  launch->session.reloadLevelFiles = !launch->recorder && !launch->replay;
  // A run that may open a window plays at the wall clock (a headless fallback then makes its
  // dirt as each level is built, as a window does).
  launch->session.makeDirtAhead = options.headless;
  return launch;
}

long long Launch::frameLimit(const AppOptions& options) const {
  // A replay runs the recorded frames; the recorded input plays, nothing else.
  return replay ? (long long)replay->frames() : options.frames;
}

}  // namespace zem::app
