/*
 * Turns the measurements of one run into JSON text and writes that text to a file. Write builds
 * the whole text through ToJson, which asks Percentile for the frame-time figures and Fixed for
 * the fractional numbers. The fields must already be filled in, since nothing here measures
 * anything, and both methods are const, so a report can be written again.
 */
#include "app/run_report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zem::app {
namespace {

// A number with a fixed count of decimals (JSON has no notion of them; readers get 6.1, not
// 6.1000000000000001).
std::string Fixed(double v, int decimals) {
  // JSON has no NaN or infinity, so such a value is written as 0 to keep the report parseable.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// Takes its samples by value because it sorts them, leaving the caller's order alone. With five
// samples, q 0.5 gives rank ceil(2.5) = 3, so index 2, the middle one. q 0 gives rank 0, which is
// held at index 0.
double RunReport::Percentile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * double(samples.size()));
  const std::size_t i = rank < 1 ? 0 : std::size_t(rank) - 1;
  return samples[std::min(i, samples.size() - 1)];
}

std::string RunReport::ToJson() const {
  std::ostringstream j;
  std::vector<const LevelTimes*> done;
  // The pointers refer to elements of levels, which stays unchanged while the text is built.
  for (const LevelTimes& lv : levels)
    if (lv.complete) done.push_back(&lv);
  j << "{\n  \"levels_completed\": " << done.size() << ",\n  \"levels\": [";
  for (std::size_t i = 0; i < done.size(); ++i) {
    const LevelTimes& lv = *done[i];
    // The separator goes before each entry except the first, so no comma trails the last one.
    j << (i ? ",\n" : "\n") << "    { \"level\": " << lv.level << ", \"template\": " << lv.templ
      << ", \"trash_s\": " << Fixed(lv.trash_s, 2) << ", \"move_s\": " << Fixed(lv.move_s, 2)
      << ", \"wash_s\": " << Fixed(lv.wash_s, 2) << " }";
  }
  j << (done.empty() ? "],\n" : "\n  ],\n");
  j << "  \"game_seconds\": " << Fixed(gameSeconds, 2) << ",\n";
  j << "  \"wall_seconds\": " << Fixed(wallSeconds, 3) << ",\n";
  // Game seconds per wall second: 10 over 4 gives 2.5. A wall time of zero gives 0.0 instead of a
  // division by zero.
  j << "  \"speedup\": " << Fixed(wallSeconds > 0 ? gameSeconds / wallSeconds : 0.0, 1) << ",\n";
  j << "  \"startup_ms\": " << Fixed(startupMs, 1) << ",\n";
  // A share of 1.0 makes the rank equal the sample count, so it picks the largest sample.
  j << "  \"frame_cpu_us\": { \"p50\": " << Fixed(Percentile(frameCpuUs, 0.50), 0)
    << ", \"p99\": " << Fixed(Percentile(frameCpuUs, 0.99), 0) << ", \"max\": " << Fixed(Percentile(frameCpuUs, 1.0), 0)
    << " },\n";
  j << "  \"process_cpu_ms_per_frame\": " << Fixed(processCpuMsPerFrame, 3) << ",\n";
  j << "  \"frames\": " << frames << ",\n";
  j << "  \"frames_drawn\": " << framesDrawn << ",\n";
  j << "  \"peak_rss_mb\": " << Fixed(peakRssMb, 1) << ",\n";
  j << "  \"interstitials_shown\": " << interstitialsShown << ",\n";
  j << "  \"rewarded_shown\": " << rewardedShown << ",\n";
  j << "  \"consent\": \"" << consent << "\",\n";
  j << "  \"ad_user_consent\": " << (adUserConsent ? "true" : "false") << ",\n";
  j << "  \"analytics_submission\": " << (analyticsSubmission ? "true" : "false") << ",\n";
  j << "  \"windowed\": " << (windowed ? "true" : "false") << ",\n";
  j << "  \"screen\": { \"width\": " << screenWidth << ", \"height\": " << screenHeight << " }\n}\n";
  return j.str();
}

bool RunReport::Write(const std::string& path, std::string* error) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ToJson();
  // Closing flushes the buffer, so the test below catches a failed open, a failed write and a
  // failed flush alike.
  out.close();
  if (!out) {
    if (error) *error = path + ": cannot write the report";
    return false;
  }
  return true;
}

}  // namespace zem::app
