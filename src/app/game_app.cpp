/*
 * Takes parsed options through one whole run and turns the outcome into an exit code. RunApp
 * prepares the launch, opens the session and the presentation, lets the frame driver loop, then
 * closes the presentation, measures, quits the engine and concludes. That order matters, because
 * the later steps read what the earlier ones left behind. Measure gathers figures from the driver,
 * the presentation and the engine; Conclude compares, writes and settles on one code when several
 * things went wrong. Window size parsing and the debug keys stand apart from that path.
 */
#include "app/game_app.hpp"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ad_break.hpp"
#include "app/autoplay_bot.hpp"
#include "app/consent_wait.hpp"
#include "app/frame_driver.hpp"
#include "app/game_session.hpp"
#include "app/launch.hpp"
#include "app/lifecycle_signals.hpp"
#include "app/presentation.hpp"
#include "app/process_info.hpp"
#include "app/quit_signals.hpp"
#include "app/replay.hpp"
#include "app/run_report.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "sdk/ads/ads_sdk.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"
#include "services/shipping/event_shipper.hpp"

namespace zem::app {
namespace {

// What the run measured and saw, for the report.
RunReport Measure(Engine& engine, const FrameDriver& driver, const Presentation& presentation) {
  // The wall and game seconds are not filled in here: RunApp times the loop itself and sets them
  // on the returned report.
  RunReport report;
  report.startupMs = driver.startupMs();
  report.frameCpuUs = driver.frameCpuUs();
  report.processCpuMsPerFrame = driver.processCpuMsPerFrame();
  report.frames = driver.frames();
  report.framesDrawn = presentation.window() ? presentation.window()->framesDrawn() : 0;
  report.levels = presentation.timer().levels();
  report.peakRssMb = PeakRssMb();
  report.interstitialsShown = AdsShown::Of(engine).interstitials;
  report.rewardedShown = AdsShown::Of(engine).rewarded;
  const ConsentSeen seen = ConsentSeen::Of(engine);
  report.adUserConsent = sdk::Ads::Of(engine).HasUserConsent();
  report.analyticsSubmission = sdk::Analytics::Of(engine).EventSubmissionEnabled();
  // A dialog still open outweighs earlier answers: with shown 2 and closed 1 the report says
  // "shown, not answered". Once closed has caught up with shown, the ad SDK's consent flag decides
  // between accepted and refused.
  if (seen.shown == 0)
    report.consent = "not shown";
  else if (seen.closed < seen.shown)
    report.consent = "shown, not answered";
  else
    report.consent = report.adUserConsent ? "accepted" : "refused";
  report.windowed = presentation.window() != nullptr;
  report.screenWidth = engine.screen.width;
  report.screenHeight = engine.screen.height;
  return report;
}

// The run's end after its last frame and the engine's quit: the events still to ship, the
// recording or the replay's verdict, the report, and the exit code.
int Conclude(const AppOptions& options, Launch& launch, GameSession& session, const Presentation& presentation,
             const RunReport& report, const std::string& unwritten, std::ostream& out, std::ostream& err) {
  Engine& engine = session.engine();
  // An orderly end gives the event shipper a moment to deliver what waits; the rest goes
  // with a later run.
  if (auto* shipper = shipping::EventShipper::Of(engine)) shipper->Drain(3.0);

  // Several failures can meet in one run, and the order of the checks below settles which code is
  // returned. A bot that gave up (2) replaces a replay mismatch (4), while something that could
  // not be written (3) only takes a code that is still 0. So a failed bot whose report cannot be
  // written either returns 2, with both messages on err.
  int code = 0;
  const std::vector<LevelTimes>& levels = presentation.timer().levels();
  if (launch.recorder) {
    launch.recorder->Finish(engine, levels);
    out << "recording written to " << options.record << "\n";
  }
  if (RunReplay* replay = launch.replay.get()) {
    const std::string differs = replay->Compare(engine, levels);
    if (differs.empty()) {
      out << "replay: the same " << engine.clock().frameCount
          << " frames, hub actions, stage times and final save data as recorded\n";
    } else if (replay->complete()) {
      err << "replay differs from the recording: " << differs << "\n";
      // A difference fails the run only when complete() holds; otherwise it is printed to out as
      // information and the code stays 0.
      code = 4;
    } else {
      out << "replay: " << differs << "\n";
    }
    if (replay->unrecordedReads() > 0)
      out << "replay: the run read the clock " << replay->unrecordedReads() << " times more than recorded\n";
  }
  if (const AutoplayBot* bot = presentation.bot(); bot && bot->failed()) {
    err << bot->failure() << "\n";
    code = 2;
  }
  if (!unwritten.empty()) {
    err << "zem-cleaner: " << unwritten << "\n";
    if (code == 0) code = 3;
  }
  presentation.SayWhereShotsAre();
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

}  // namespace

// Splits at the first x or X, so "720x1280" gives the sides 720 and 1280. A second x lands in the
// second side and fails the digit test there, as signs and spaces do.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto side = [](std::string_view digits, int& out) {
    // Five digits at most keep v at 99999 or below, so the sum cannot overflow an int. Leading
    // zeros count as digits: 00720 reads as 720, 000720 is refused.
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
  // Both sides go into locals first, so a good width with a bad height, as in 720x10, leaves the
  // caller's values untouched.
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
  // A frame with none of the four keys down ends here, before the ad break is looked up.
  if (!input->keyDown('r') && !input->keyDown('i') && !input->keyDown('s') && !input->keyDown('f')) return;
  // An ad break waits for its interstitial: another ad now would end it early.
  if (const AdBreak* adBreak = AdBreak::Find(engine); adBreak && adBreak->holding()) return;
  using Ads = VorbelSDK::VorbelAdvertisingManager;
  if (input->keyDown('r')) {
    // With no ad manager at all the key does nothing and logs nothing; the message about readiness
    // needs a manager to have answered.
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
  std::unique_ptr<Launch> launch = Launch::Prepare(options, out, err);
  if (!launch) return 1;
  const QuitSignals signals;             // before the window: the video driver then keeps its hands off them
  const LifecycleSignals lifecycle;      // the system's background and foreground, on the desktop
  std::unique_ptr<GameSession> session;  // outlives the presentation (its window draws the engine)
  Presentation presentation(options, out, err);
  std::string why;
  bool inUse = false;
  session = GameSession::Open(launch->session, &why, &inUse);
  if (!session) {
    err << "zem-cleaner: " << why << "\n";
    // Another game on the data directory gets a code of its own, so a calling script can tell it
    // from the other start failures, which return 1.
    return inUse ? kExitDataDirInUse : 1;
  }
  presentation.Open(*session, launch->replay != nullptr);

  Engine& engine = session->engine();
  // Not null here, since Open fails on a scene without a Zem_Main. The ready hook keeps this
  // pointer, so it must not be called once the session is gone.
  const Zem_Main* main = session->main();
  FrameHooks hooks = presentation.Hooks();
  // Start-up counts as over after the first frame that leaves a level in place; the driver then
  // notes the time and stops asking.
  hooks.ready = [main] { return main->level() != nullptr; };
  FrameDriver driver(engine, presentation.clock());
  // Both clocks are read right before the loop and again right after it, so neither loading the
  // scene nor closing the presentation counts towards the run's length.
  const double game0 = engine.clock().time, wall0 = WallSeconds();
  driver.Run(launch->frameLimit(options), hooks);
  const double wallSeconds = WallSeconds() - wall0, gameSeconds = engine.clock().time - game0;

  if (QuitSignals::Requested()) out << "signal " << QuitSignals::Signal() << ": quitting\n" << std::flush;
  // A headless run goes faster than real time: it can end before the remote configuration
  // it fetches has answered, and so play without one (no A/B test, no ads).
  if (const sdk::DesktopAnalytics* analytics = session->analytics(); analytics && !presentation.window())
    if (const std::string url = analytics->AwaitedFetchUrl(); !url.empty())
      err << "zem-cleaner: the run ended before the remote configuration from " << url
          << " answered; it ran without one\n";
  // Closed before measuring; text returned here means something could not be written, and Conclude
  // turns it into code 3.
  const std::string unwritten = presentation.Close();
  RunReport report = Measure(engine, driver, presentation);
  report.wallSeconds = wallSeconds;
  report.gameSeconds = gameSeconds;
  engine.Quit();  // the engine's quit notifications, as when the window is closed
  // Without this the session's destructor would quit the engine a second time.
  session->MarkQuit();
  return Conclude(options, *launch, *session, presentation, report, unwritten, out, err);
}

}  // namespace zem::app
