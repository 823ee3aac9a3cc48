#include "app/game_session.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ad_break.hpp"
#include "app/background_flush.hpp"
#include "app/level_reload.hpp"
#include "app/run_timeline.hpp"
#include "app/shipping_bridge.hpp"
#include "app/stand_ins.hpp"
#include "app/version.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/device/app_info.hpp"
#include "engine/device/device.hpp"
#include "engine/paint/paint.hpp"
#include "engine/store/store.hpp"
#include "game/flow/zem_main.hpp"
#include "game/game_types.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "sdk/android/java_bridge.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "sdk/review/desktop_review.hpp"
#include "sdk/social/social_sdk.hpp"
#include "services/ads/ads_types.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/consent/privacy/privacy_types.hpp"
#include "services/consent/review/review_types.hpp"
#include "services/core/ab_test/ab_test_types.hpp"
#include "services/core/service_types.hpp"
#include "services/core/vorbel_analytics_manager.hpp"
#include "services/overlay/overlay_types.hpp"
#include "services/shipping/event_shipper.hpp"

namespace fs = std::filesystem;

namespace zem::app {
namespace {

// Linux keeps a link to the running program at this path. When it cannot be read the result is an
// empty path, and DefaultDataFile leaves out the places relative to the executable.
fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

// The scene's text with every ad manager's (and attribution start-up's) SettingsFile set to
// the given file, as an absolute path.
bool SceneWithAdsSettings(const std::string& scene, const std::string& settings, std::string& text,
                          std::string* error) {
  // With an error code passed, a path that cannot be examined counts as no file instead of
  // throwing.
  std::error_code ec;
  if (!fs::is_regular_file(settings, ec)) {
    *error = settings + ": no such ad settings file";
    return false;
  }
  nlohmann::json doc;
  if (!data::ReadSceneFile(scene, doc, *error)) return false;
  // A relative path is resolved against the working directory now, so what is written into the
  // scene no longer depends on where its reader looks. Normalising is textual: /a/b/../ads.json
  // becomes /a/ads.json.
  const std::string path = fs::absolute(settings).lexically_normal().string();
  int found = 0;
  data::ForEachObjectEntry(doc, [&](nlohmann::json& obj) {
    if (auto cs = obj.find("components"); cs != obj.end() && cs->is_array())
      for (nlohmann::json& c : *cs)
        if (c.is_object() &&
            (c.value("type", "") == "VorbelAdvertisingManager" || c.value("type", "") == "VorbelAttributionStartup")) {
          // Replaces the component's setting, or adds it when the scene left it out. Components of
          // either type count as found.
          c["SettingsFile"] = path;
          ++found;
        }
    return true;
  });
  // A scene with nowhere to put the settings is an error, since the run would otherwise go on as
  // if the option had not been given.
  if (found == 0) {
    *error = scene + ": no ad manager (VorbelAdvertisingManager) to give the ad settings " + settings + " to";
    return false;
  }
  // Only this text carries the change; the scene file on disk stays as it is. The caller's text is
  // not touched on the failing paths above.
  text = doc.dump();
  return true;
}

}  // namespace

// Must have run before a scene is loaded, which is why Open calls it ahead of making the engine.
// The registry is global and so is shared by sessions opened one after another in a process.
void RegisterProgramTypes() {
  RegisterGameTypes(data::Registry::Global());
  RegisterServiceTypes(data::Registry::Global());
  RegisterAdsTypes(data::Registry::Global());
  RegisterPrivacyTypes(data::Registry::Global());
  RegisterOverlayTypes(data::Registry::Global());
  RegisterABTestTypes(data::Registry::Global());
  RegisterReviewTypes(data::Registry::Global());
  RegisterAppTypes(data::Registry::Global());
}

std::string DefaultScenePath() { return DefaultDataFile("scene.json"); }

// Candidates are tried in the order they are added, and the first regular file wins. For a program
// in /opt/z/bin, scene.json is looked for in /opt/z/bin/data, then in
// /opt/z/share/zem-cleaner/data, then in the source tree if one was compiled in, and last under
// the working directory.
std::string DefaultDataFile(const std::string& name) {
  std::vector<fs::path> candidates;
  const fs::path exeDir = ExecutableDir();
  if (!exeDir.empty()) {
    candidates.push_back(exeDir / "data" / name);
    candidates.push_back(exeDir.parent_path() / "share" / "zem-cleaner" / "data" / name);
  }
#ifdef ZEM_SOURCE_DIR
  candidates.push_back(fs::path(ZEM_SOURCE_DIR) / "data" / name);
#endif
  candidates.push_back(fs::current_path() / "data" / name);
  for (const fs::path& p : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
  }
  return "";
}

std::unique_ptr<GameSession> GameSession::Open(const SessionOptions& options, std::string* error, bool* inUse) {
  if (inUse) *inUse = false;
  // Every failure below leaves through here: the message goes out if the caller wanted one, and
  // the null result lets the partly built session be destroyed on return.
  auto fail = [&](const std::string& why) -> std::unique_ptr<GameSession> {
    if (error) *error = why;
    return nullptr;
  };
  const std::string scene = options.scenePath.empty() ? DefaultScenePath() : options.scenePath;
  if (scene.empty()) return fail("no scene file found (looked for data/scene.json); pass one with --scene");
  std::error_code ec;
  // Checked before an engine or a data directory is involved, so a mistyped scene path leaves
  // nothing to undo.
  if (!fs::is_regular_file(scene, ec)) return fail(scene + ": no such scene file");

  RegisterProgramTypes();

  // Everything below belongs to the new engine and goes with it.
  std::unique_ptr<GameSession> s(new GameSession());
  s->engine_ = std::make_unique<Engine>();
  Engine& engine = *s->engine_;
  // The engine becomes the current one here, ahead of the static calls further down, such as
  // Log::Info, that are given no engine.
  s->current_.emplace(engine);
  engine.screen = options.screen;
  engine.logSinks().SetStderr(options.logToStderr);
  engine.logSinks().SetCapture(options.captureLog);
  if (!options.dataDir.empty()) Device::SetDataDirectory(options.dataDir);
  // Read back from Device rather than taken from the options, because an empty option means the
  // per-user directory.
  const std::string dir = Device::DataDirectory();
  if (!fs::is_directory(dir, ec))
    return fail(dir + ": cannot be used as the data directory (" +
                (fs::exists(dir, ec) ? std::string("not a directory") : "it cannot be created") + ")");
  std::string lockWhy;
  // The lock comes before the log, the store and the analytics file are opened, so a second game
  // on the same directory stops here without opening the files the first one is using.
  switch (s->lock_.Take(dir, &lockWhy)) {
    case DataDirLock::Outcome::Held:
      break;
    case DataDirLock::Outcome::InUse:
      if (inUse) *inUse = true;
      return fail(lockWhy);
    case DataDirLock::Outcome::Unavailable:  // a read-only directory: the game plays on without saving
      Log::Warning("cannot lock the data directory (" + lockWhy + "); another game may use it at the same time");
      break;
  }
  // Losing the log file is not a reason to stop: the run goes on with a console warning.
  if (!engine.logSinks().SetFile((fs::path(dir) / "zem-cleaner.log").string()))
    Log::Console(LogLevel::Warning, "cannot open the log file in " + dir + "; no log file is kept for this run");
  KeyValueStore::OpenDefault((fs::path(dir) / "store.sqlite3").string());
  auto analytics = std::make_unique<sdk::DesktopAnalytics>();
  analytics->SetOutputFile((fs::path(dir) / "analytics.jsonl").string());
  sdk::RemoteConfigSource remote;
  remote.url = options.remoteConfigUrl;
  // A URL in the options wins; the environment is consulted only when that is empty and the
  // options allow it.
  if (const char* env = std::getenv("ZEM_REMOTE_CONFIG_URL");
      remote.url.empty() && env && options.remoteConfigUrlFromEnvironment)
    remote.url = env;
  remote.file = options.remoteConfigFile.empty() ? DefaultDataFile("remote_config.json") : options.remoteConfigFile;
  remote.readyDelaySeconds = options.remoteConfigDelay;
  analytics->SetRemoteConfigSource(remote);
  // The plain pointer is taken before the move below, which leaves the local one empty. The engine
  // owns the object from then on, so this pointer is valid only as long as the engine.
  s->analytics_ = analytics.get();
  sdk::Analytics::Use(engine, std::move(analytics));
  // The desktop has no Java: the overlay fails to start as it does off Android.
  sdk::Java::Use(engine, std::make_unique<sdk::NoneJavaBridge>());
  std::string timelineError;
  // A timeline that was asked for but cannot be written ends the start, unlike the social settings
  // below, where a bad file only brings a warning and the defaults.
  if (!WireTimeline(engine, s->analytics_, options.timeline, options.captureTimeline, &timelineError))
    return fail(timelineError);
  sdk::SocialSettings social;
  const std::string socialFile =
      options.socialSettingsFile.empty() ? DefaultDataFile("social.json") : options.socialSettingsFile;
  if (!socialFile.empty()) {
    std::string why;
    if (!sdk::LoadSocialSettings(socialFile, social, &why))
      Log::Warning("social SDK settings: " + why + "; using the stand-in's defaults");
  }
  sdk::Social::Use(engine, std::make_unique<sdk::DesktopSocial>(social));
  // The log shows when the services learn that the remote configuration is there.
  VorbelSDK::VorbelAnalyticsManager::OnRemoteConfigsReady.Subscribe(
      [] { Log::Info("VorbelAnalyticsManager.OnRemoteConfigsReady raised"); });
  // The ad, attribution and store-review stand-ins, with the scripts of the settings files the
  // scene's services name (or --ads-settings); then what the feedback pages say about the
  // application.
  const StandIns standIns = UseStandIns(engine, StandInFilesOf(scene, options.adsSettingsFile));
  Device::SetApplication({.identifier = "com.zem.cleaner", .version = ProgramVersion()});
  AdsShown::Count(engine);
  // The install's identifier exists from the start, with the rest of the save data a recording
  // keeps and a replay puts back.
  (void)standIns.attribution.InstallId();
  // The game grants no ad rewards yet: the log shows each one that would be granted.
  using Ads = VorbelSDK::VorbelAdvertisingManager;
  Ads::RewardedVideoAdReward.Subscribe([](Ads::RewardedVideoAdType type) {
    Log::Info(std::string("VorbelAdvertisingManager.RewardedVideoAdReward raised: ") +
              Ads::RewardedVideoAdTypeName(type));
  });

  s->dataDir_ = dir;
  s->scenePath_ = scene;
  // The callback has to stay between the set-up above and the load below: it needs the store to be
  // open, and save data put back after the load would come too late for components that read it as
  // they are created.
  if (options.beforeScene) options.beforeScene(engine);
  engine.System<DirtTextures>().SetMakeAhead(options.makeDirtAhead);
  shipping::ShippingSettings shipping;
  shipping.collectorUrl = options.collector;
  // With no shipper there is nothing to connect, and the analytics events stay local.
  if (shipping::EventShipper* shipper = shipping::EventShipper::Start(engine, shipping))
    ShipAnalyticsEvents(engine, *s->analytics_, *shipper);
  FlushOnBackground(engine);
  data::LoadResult loaded;
  if (options.adsSettingsFile.empty()) {
    loaded = data::LoadScene(engine, scene);
  } else {
    std::string text, why;
    if (!SceneWithAdsSettings(scene, options.adsSettingsFile, text, &why)) return fail(why);
    // The edited text is loaded under the original scene's name and folder, so that it stands in
    // for the file it was made from.
    loaded = data::LoadSceneText(engine, text, scene, fs::path(scene).parent_path().string());
    if (loaded.ok) Log::Info("ad settings " + fs::absolute(options.adsSettingsFile).lexically_normal().string());
  }
  if (!loaded.ok) return fail(loaded.error);
  Log::Info("scene " + scene);
  Log::Info("file reader: " + FileReaderName());
  // RunApp uses main() without a null check and the line below dereferences it, so a scene without
  // the controller must be turned away here.
  if (!s->main()) return fail(scene + ": the scene has no level controller (Zem_Main)");
  if (options.reloadLevelFiles) LevelReload::Attach(engine, *s->main());
  return s;
}

// The engine quits first, while it is still the current one for whatever runs on quit. A caller
// that has already quit it says so through MarkQuit. The lock is the first member declared and
// therefore the last destroyed, after the engine has let go of its files.
GameSession::~GameSession() {
  if (engine_ && !quit_) engine_->Quit();
  current_.reset();  // before the engine: the scope would otherwise restore an engine that is gone
  engine_.reset();   // the store, the log file and the analytics file close with it
}

// Searches the roots in order on each call and returns the first match, keeping nothing between
// calls; a caller that needs it every frame should hold on to the result, as RunApp does.
Zem_Main* GameSession::main() const {
  if (!engine_) return nullptr;
  for (Object* root : engine_->roots())
    if (auto* m = root->GetComponentInChildren<Zem_Main>(true)) return m;
  return nullptr;
}

}  // namespace zem::app
