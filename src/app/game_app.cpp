#include "app/game_app.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string_view>

#include "app/ad_break.hpp"
#include "app/autoplay_bot.hpp"
#include "app/consent_wait.hpp"
#include "app/game_session.hpp"
#include "app/level_timer.hpp"
#include "app/pictures.hpp"
#include "app/process_info.hpp"
#include "app/quit_signals.hpp"
#include "app/replay.hpp"
#include "app/run_report.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/frame_snapshot.hpp"
#include "engine/device/links.hpp"
#include "engine/device/screen_capture.hpp"
#include "engine/input/input.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"
#include "services/shipping/event_shipper.hpp"

namespace fs = std::filesystem;

namespace zem::app {
namespace {

constexpr float kHeadlessDelta = 1.0f / 60.0f;

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

// Stage screenshots: a picture of the room when a stage has just finished (its panel only
// beginning to open), and one of the level-complete panel once its line has typed out.
class StageShots {
 public:
  StageShots(Pictures& pictures, std::string dir, std::ostream& err)
      : pictures_(pictures), dir_(std::move(dir)), err_(err) {}

  bool enabled() const { return !dir_.empty() && !off_; }

  // Returns the file asked for, or "" (with one message the first time something fails).
  std::string Take(const std::string& name) {
    if (!enabled()) return "";
    std::error_code ec;
    fs::create_directories(dir_, ec);
    const std::string path = (fs::path(dir_) / (name + ".png")).string();
    std::string why;
    if (pictures_.Take(path, &why)) return path;
    err_ << "screenshots off: " << why << "\n";
    off_ = true;
    return "";
  }

 private:
  Pictures& pictures_;
  std::string dir_;
  std::ostream& err_;
  bool off_ = false;
};

}  // namespace

bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto side = [](std::string_view digits, int& out) {
    if (digits.empty() || digits.size() > 5) return false;
    int v = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v < kMinWindowSide || v > kMaxWindowSide) return false;
    out = v;
    return true;
  };
  int w = 0, h = 0;
  const std::string_view all(text);
  if (!side(all.substr(0, x), w) || !side(all.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

void RunDebugKeys(Engine& engine) {
  const Input* input = engine.GetSystem<Input>();
  const UiSystem* ui = engine.GetSystem<UiSystem>();
  if (!input || (ui && ui->focusedField)) return;
  if (!input->keyDown('r') && !input->keyDown('i') && !input->keyDown('s') && !input->keyDown('f')) return;
  // An ad break waits for its interstitial: another ad now would end it early.
  if (const AdBreak* adBreak = AdBreak::Find(engine); adBreak && adBreak->holding()) return;
  using Ads = VorbelSDK::VorbelAdvertisingManager;
  if (input->keyDown('r')) {
    if (Ads* ads = Ads::Instance(); ads && ads->IsRewardedVideoAdReady()) {
      Log::Info("debug key R: showing a rewarded video");
      ads->ShowRewardedVideoAd();
    } else if (ads) {
      Log::Info("debug key R: no rewarded video is ready yet");
    }
  }
  if (input->keyDown('i'))
    if (Ads* ads = Ads::Instance()) {
      Log::Info("debug key I: showing an interstitial");
      ads->ShowInterstitialAd();
    }
  if (input->keyDown('s'))
    if (auto* reviews = VorbelSDK::VorbelReviewsManager::Instance()) {
      Log::Info("debug key S: showing the review dialog");
      reviews->Show();
    }
  if (input->keyDown('f'))
    if (auto* feedback = VorbelSDK::VorbelFeedbackManager::Instance()) {
      Log::Info("debug key F: showing the feedback dialog");
      feedback->Show();
    }
}

int RunApp(const AppOptions& options, std::ostream& out, std::ostream& err) {
  SecondsSinceProcessStart();  // reads the process start before anything slow happens

  SessionOptions so;
  so.scenePath = options.scene;
  so.dataDir = options.dataDir;
  so.logToStderr = false;  // the log goes to <data dir>/zem-cleaner.log
  so.remoteConfigFile = options.remoteConfigFile;
  so.remoteConfigUrl = options.remoteConfigUrl;
  so.remoteConfigDelay = options.remoteConfigDelay;
  so.timeline = options.timeline;
  so.collector = options.collector;
  if (const char* env = std::getenv("ZEM_COLLECTOR_URL"); so.collector.empty() && env) so.collector = env;

  std::unique_ptr<RunRecorder> recorder;
  std::unique_ptr<RunReplay> replay;
  if (!options.record.empty() && !options.replay.empty()) {
    err << "zem-cleaner: --record and --replay cannot be used together\n";
    return 1;
  }
  if (!options.adsSettingsFile.empty() && (!options.record.empty() || !options.replay.empty())) {
    err << "zem-cleaner: --ads-settings cannot be recorded or replayed; record with the scene's own settings\n";
    return 1;
  }
  if (!options.replay.empty()) {
    replay = std::make_unique<RunReplay>();
    std::string why;
    if (!replay->Load(options.replay, &why)) {
      err << "zem-cleaner: " << why << "\n";
      return 1;
    }
    const RunSetup& setup = replay->setup();
    if (so.scenePath.empty()) so.scenePath = setup.scene;
    if (std::string differs = replay->CheckData(so.scenePath); !differs.empty()) {
      err << "replay refused: " << differs << "\n";
      return 1;
    }
    so.remoteConfigFile = setup.remoteConfigFile;
    so.remoteConfigUrl = setup.remoteConfigUrl;
    so.remoteConfigUrlFromEnvironment = false;
    so.remoteConfigDelay = setup.remoteConfigDelay;
    so.collector.clear();  // what the recorded run shipped is not shipped again
    if (so.dataDir.empty()) {
      std::string tmpl = (fs::temp_directory_path() / "zem-replay-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) {
        err << "zem-cleaner: cannot make a data directory for the replay\n";
        return 1;
      }
      so.dataDir = tmpl;
    }
    out << "replay: " << options.replay << ", " << replay->frames() << " frames"
        << (replay->complete() ? "" : " (the recorded run did not quit in order)") << ", data directory " << so.dataDir
        << "\n";
    if (!setup.remoteConfigUrl.empty())
      out << "replay: the recorded run fetched its remote configuration from a URL; web answers are not recorded, "
             "so the replay may differ\n";
    so.beforeScene = [&replay](Engine& e) { replay->Begin(e); };
  }
  if (!options.record.empty()) {
    recorder = std::make_unique<RunRecorder>();
    std::string why;
    if (!recorder->Open(options.record, &why)) {
      err << "zem-cleaner: " << why << "\n";
      return 1;
    }
    RunSetup setup;
    setup.scene = fs::absolute(so.scenePath.empty() ? DefaultScenePath() : so.scenePath).lexically_normal().string();
    setup.sceneFiles = SceneStamps(setup.scene);
    setup.remoteConfigUrl = so.remoteConfigUrl;
    if (const char* env = std::getenv("ZEM_REMOTE_CONFIG_URL"); setup.remoteConfigUrl.empty() && env)
      setup.remoteConfigUrl = env;
    setup.remoteConfigFile = so.remoteConfigFile.empty() ? DefaultDataFile("remote_config.json") : so.remoteConfigFile;
    if (setup.remoteConfigUrl.empty() && !setup.remoteConfigFile.empty())
      setup.settings.push_back({"remote_config", setup.remoteConfigFile, FileHash(setup.remoteConfigFile)});
    setup.remoteConfigDelay = so.remoteConfigDelay;
    setup.headless = options.headless;
    so.scenePath = setup.scene;
    so.beforeScene = [&recorder, setup](Engine& e) { recorder->Begin(e, setup); };
  }
  so.socialSettingsFile = options.socialSettingsFile;
  so.adsSettingsFile = options.adsSettingsFile;
  const QuitSignals signals;  // before the window: the video driver then keeps its hands off them
  // Headless stage pictures: their renderer opens beside the session's start-up.
  std::unique_ptr<PictureRenderer> pictureStart;
  if (options.headless && !options.screenshots.empty())
    pictureStart = Pictures::StartOffscreen(options.width, options.height);
  so.screen = {options.width, options.height};
  std::string why;
  std::unique_ptr<GameSession> session = GameSession::Open(so, &why);
  if (!session) {
    err << "zem-cleaner: " << why << "\n";
    return 1;
  }
  Engine& engine = session->engine();
  Zem_Main* main = session->main();

  bool headless = options.headless;
  int autoplay = replay ? 0 : options.autoplay;
  // A replay runs the recorded frames; the recorded input plays, nothing else.
  const long long frameLimit = replay ? (long long)replay->frames() : options.frames;
  std::string shotDir = options.screenshots;
  std::unique_ptr<Renderer> window;
  if (!headless) {
    std::string reason;
    WindowOptions wo;
    wo.width = options.width;
    wo.height = options.height;
    window = Renderer::Create(engine, wo, &reason);
    if (window && window->isOffscreen()) {
      window.reset();
      reason = "no display available";
    }
    if (!window && replay) {
      headless = true;
      out << reason << ": replaying headless\n";
    } else if (!window) {
      headless = true;
      if (autoplay < 0) autoplay = int(main->_LEVELS.size());
      if (shotDir.empty()) shotDir = (fs::path(session->dataDir()) / "screenshots").string();
      out << reason << ": playing " << autoplay << " levels headless with the autoplay bot\n";
    }
  } else if (autoplay <= 0 && frameLimit < 0) {  // nothing else would ever end the run
    autoplay = int(main->_LEVELS.size());
    out << "headless: the autoplay bot plays all " << autoplay << " levels\n";
  }

  // Sound in a window only: a headless run stays silent (its back-end records what it would
  // have played). SDL_AUDIODRIVER=dummy gives a device that is heard by no one.
  if (window && !options.mute) {
    std::string why;
    if (auto audio = audio::MixerAudio::Open(&why)) {
      Log::Info("sound through SDL2_mixer on SDL's " + audio->driver() + " audio driver");
      audio::Audio::Use(engine, std::move(audio));
    } else {
      Log::Warning("no sound: " + why);
    }
  }

  // In the window a test ad waits for the player's close; headless it closes itself.
  if (window)
    if (sdk::DesktopAds* ads = sdk::Ads::StandIn()) ads->SetWindowed(true);
  // A player in the window opens links in the browser; headless and bot runs only record them.
  if (window && autoplay <= 0) Device::UseLinkOpener(engine, std::make_unique<Device::SpawnLinkOpener>());

  Pictures pictures(engine, window.get(), std::move(pictureStart));
  // The developer's screenshot tool and anything else that asks the engine for a capture.
  ScreenCapture::SetCapturer(engine, [&pictures](const std::string& path, std::string* why) {
    if (!pictures.Take(path, why)) return false;
    const std::string failure = pictures.Flush();
    if (why) *why = failure;
    return failure.empty();
  });
  FrameSnapshot::SetTaker(engine, [&pictures](const FrameSnapshot::Region& region, FrameSnapshot::Deliver deliver) {
    return pictures.Snapshot(region, std::move(deliver));
  });
  StageShots shots(pictures, shotDir, err);
  LevelTimer timer;
  timer.panelWait = AutoplayBot::kPanelWait;
  std::string roomShot;
  auto shotName = [](const StageDone& s) { return "level" + std::to_string(s.level) + "-" + s.stage; };
  timer.onStageEnd = [&](const StageDone& s) { roomShot = shots.Take(shotName(s)); };
  timer.onStageDone = [&](const StageDone& s) {
    std::ostringstream line;
    line << "level " << s.level << " (template " << s.templ << "): " << s.stage << " done in " << Seconds(s.seconds)
         << " s";
    if (!roomShot.empty()) line << ", screenshot " << roomShot;
    if (s.stage == "wash") {
      const std::string panel = shots.Take(shotName(s) + "-panel");
      if (!panel.empty()) line << " and " << panel;
    }
    roomShot.clear();
    out << line.str() << "\n" << std::flush;
  };
  std::unique_ptr<AutoplayBot> bot;
  if (autoplay > 0) bot = std::make_unique<AutoplayBot>(engine, autoplay);

  RunReport report;
  bool startupTaken = false;
  auto noteStartup = [&] {
    if (startupTaken || !main->level()) return;
    report.startupMs = SecondsSinceProcessStart() * 1000.0;
    startupTaken = true;
  };
  const double game0 = engine.clock().time;
  const double wall0 = WallSeconds();
  long long frames = 0;

  // Process CPU from the end of the first frame (start-up, the first level built and the
  // driver's first compiles left out) to the end of the last measured frame.
  double processCpuFirst = 0, processCpuLast = 0;
  long long processFrames = 0;
  auto noteProcessCpu = [&] {
    const double cpu = ProcessCpuSeconds();
    if (frames == 1) processCpuFirst = cpu;
    if (frames >= 1) {
      processCpuLast = cpu;
      processFrames = frames - 1;
    }
  };

  if (window) {
    double cpuLast = ThreadCpuSeconds();
    window->RunWindowed([&] {
      const double cpu = ThreadCpuSeconds();
      if (frames > 0) report.frameCpuUs.push_back((cpu - cpuLast) * 1e6);  // the whole previous frame
      cpuLast = cpu;
      noteProcessCpu();
      noteStartup();
      // The bot's levels are played (or it gave up): the run is over, as it is headless.
      if ((options.frames >= 0 && frames >= options.frames && !replay) || (bot && (bot->done() || bot->failed())) ||
          QuitSignals::Requested())
        engine.RequestQuit();
      if (replay && engine.clock().frameCount + 1 >= frameLimit) engine.RequestQuit();  // this frame is the last
      timer.Poll(engine.clock().time);
      if (bot) bot->BeforeFrame();
      RunDebugKeys(engine);
      ++frames;
    });
    session->MarkQuit();
  } else {
    while (!engine.quitRequested()) {
      if (frameLimit >= 0 && frames >= frameLimit) break;
      if (QuitSignals::Requested()) break;
      if (bot && (bot->done() || bot->failed())) break;
      timer.Poll(engine.clock().time);
      if (bot) bot->BeforeFrame();
      const double cpu = ThreadCpuSeconds();
      engine.RunFrame(kHeadlessDelta);
      report.frameCpuUs.push_back((ThreadCpuSeconds() - cpu) * 1e6);
      ++frames;
      noteStartup();
      noteProcessCpu();
    }
  }

  if (QuitSignals::Requested()) out << "signal " << QuitSignals::Signal() << ": quitting\n" << std::flush;
  const std::string unwritten = pictures.Flush();  // the run ends when its pictures are on disk
  ScreenCapture::SetCapturer(engine, {});
  FrameSnapshot::SetTaker(engine, {});
  report.wallSeconds = WallSeconds() - wall0;
  report.gameSeconds = engine.clock().time - game0;
  report.levels = timer.levels();
  report.peakRssMb = PeakRssMb();
  report.interstitialsShown = AdsShown::Of(engine).interstitials;
  report.rewardedShown = AdsShown::Of(engine).rewarded;
  {
    const ConsentSeen seen = ConsentSeen::Of(engine);
    report.adUserConsent = sdk::Ads::Current().HasUserConsent();
    report.analyticsSubmission = sdk::Analytics::Current().EventSubmissionEnabled();
    if (seen.shown == 0)
      report.consent = "not shown";
    else if (seen.closed < seen.shown)
      report.consent = "shown, not answered";
    else
      report.consent = report.adUserConsent ? "accepted" : "refused";
  }
  report.frames = frames;
  report.framesDrawn = window ? window->framesDrawn() : 0;
  if (processFrames > 0) report.processCpuMsPerFrame = (processCpuLast - processCpuFirst) * 1e3 / double(processFrames);
  report.windowed = window != nullptr;
  report.screenWidth = engine.screen.width;
  report.screenHeight = engine.screen.height;
  if (!window) {  // the windowed loop ran the quit notifications itself
    engine.Quit();
    session->MarkQuit();
  }

  // An orderly end gives the event shipper a moment to deliver what waits; the rest goes
  // with a later run.
  if (auto* shipper = shipping::EventShipper::Of(engine)) shipper->Drain(3.0);

  int code = 0;
  if (recorder) {
    recorder->Finish(engine, timer.levels());
    out << "recording written to " << options.record << "\n";
  }
  if (replay) {
    const std::string differs = replay->Compare(engine, timer.levels());
    if (differs.empty()) {
      out << "replay: the same " << engine.clock().frameCount
          << " frames, hub actions, stage times and final save data as recorded\n";
    } else if (replay->complete()) {
      err << "replay differs from the recording: " << differs << "\n";
      code = 4;
    } else {
      out << "replay: " << differs << "\n";
    }
    if (replay->unrecordedReads() > 0)
      out << "replay: the run read the clock " << replay->unrecordedReads() << " times more than recorded\n";
  }
  if (bot && bot->failed()) {
    err << bot->failure() << "\n";
    code = 2;
  }
  if (!unwritten.empty()) {
    err << "zem-cleaner: " << unwritten << "\n";
    if (code == 0) code = 3;
  }
  if (shots.enabled() && timer.levelsCompleted() + int(timer.levels().size()) > 0 && !shotDir.empty())
    out << "screenshots in " << shotDir << "\n";
  if (!options.report.empty()) {
    std::string e;
    if (report.Write(options.report, &e)) {
      out << "report written to " << options.report << "\n";
    } else {
      err << "zem-cleaner: " << e << "\n";
      if (code == 0) code = 3;
    }
  }
  return code;
}

}  // namespace zem::app
