#pragma once
// What one run measured, written as JSON by --report:
//   { "levels_completed": 5,
//     "levels": [ { "level": 1, "template": 0, "trash_s": 6.1, "move_s": 2.3, "wash_s": 9.8 } ],
//     "game_seconds": 91.4, "wall_seconds": 0.31, "speedup": 295.0, "startup_ms": 42.0,
//     "frame_cpu_us": { "p50": 180, "p99": 610, "max": 900 }, "process_cpu_ms_per_frame": 0.2,
//     "frames": 5480, "frames_drawn": 0, "peak_rss_mb": 48.2,
//     "interstitials_shown": 1, "rewarded_shown": 0,
//     "consent": "accepted", "ad_user_consent": true, "analytics_submission": true,
//     "windowed": false, "screen": { "width": 540, "height": 960 } }
// Only completed levels are listed. frame_cpu_us is the CPU time of whole frames of the loop's
// thread. process_cpu_ms_per_frame is the CPU time of the whole process over all its threads
// (the GL driver's too) from the end of the first frame to the end of the last, per frame:
// what the run keeps the machine busy with, start-up left out. frames counts the loop's
// frames, frames_drawn those that drew a new picture (a frame with nothing changed draws none).
// interstitials_shown and rewarded_shown count the full-screen ads the ad SDK reported on
// screen. consent is what became of the consent form: "not shown", "accepted" (closed with
// the ad SDK holding the player's consent), "refused" (closed without it) or "shown, not
// answered" (still up at the end); ad_user_consent and analytics_submission are what the ad
// SDK and the analytics SDK hold at the end of the run. screen is the size the game was laid out for at the end of the
// run (the window's drawable size, or the virtual screen headless).
#include <string>
#include <vector>

#include "app/level_timer.hpp"

namespace zem::app {

struct RunReport {
  std::vector<LevelTimes> levels;
  double gameSeconds = 0;
  double wallSeconds = 0;
  double startupMs = 0;
  std::vector<double> frameCpuUs;  // one entry per frame
  double processCpuMsPerFrame = 0;
  long long frames = 0, framesDrawn = 0;
  double peakRssMb = 0;
  int interstitialsShown = 0, rewardedShown = 0;
  std::string consent = "not shown";
  bool adUserConsent = false, analyticsSubmission = false;
  bool windowed = false;
  int screenWidth = 0, screenHeight = 0;

  // The value at share q (0..1) of the sorted samples, nearest rank; 0 for no samples.
  static double Percentile(std::vector<double> samples, double q);
  std::string ToJson() const;
  // Writes ToJson() to path. False with a message when the file cannot be written.
  bool Write(const std::string& path, std::string* error) const;
};

}  // namespace zem::app
