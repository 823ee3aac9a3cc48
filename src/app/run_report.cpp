/*
 * Turns one run's measurements into JSON text and saves it. Write gets the whole text from ToJson,
 * which leaves out unfinished levels and asks Percentile for the frame times. None of them changes
 * the report, so the same values can be written again.
 */
#include "app/run_report.hpp"

#include "app/decimals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zem::app {
// Takes a copy of the samples, so sorting leaves the report's frame order alone.
double RunReport::Percentile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // The rank counts from 1: five samples at q 0.5 give ceil(2.5) = 3, so index 2, the middle one.
  // q 0 gives rank 0, which is held at the first sample.
  const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * double(samples.size()));
  const std::size_t i = rank < 1 ? 0 : std::size_t(rank) - 1;
  return samples[std::min(i, samples.size() - 1)];
}

std::string RunReport::ToJson() const {
  std::ostringstream j;
  // Filtered before printing, so the count and the commas depend on completed levels alone.
  std::vector<const LevelTimes*> done;
  for (const LevelTimes& lv : levels)
    if (lv.complete) done.push_back(&lv);
  j << "{\n  \"levels_completed\": " << done.size() << ",\n  \"levels\": [";
  for (std::size_t i = 0; i < done.size(); ++i) {
    const LevelTimes& lv = *done[i];
    j << (i ? ",\n" : "\n") << "    { \"level\": " << lv.level << ", \"template\": " << lv.templ
      << ", \"trash_s\": " << Decimals(lv.trash_s, 2) << ", \"move_s\": " << Decimals(lv.move_s, 2)
      << ", \"wash_s\": " << Decimals(lv.wash_s, 2) << " }";
  }
  j << (done.empty() ? "],\n" : "\n  ],\n");
  j << "  \"game_seconds\": " << Decimals(gameSeconds, 2) << ",\n";
  j << "  \"wall_seconds\": " << Decimals(wallSeconds, 3) << ",\n";
  // Zero wall time yields 0.0, because dividing would give infinity or NaN, which JSON cannot
  // express.
  j << "  \"speedup\": " << Decimals(wallSeconds > 0 ? gameSeconds / wallSeconds : 0.0, 1) << ",\n";
  j << "  \"startup_ms\": " << Decimals(startupMs, 1) << ",\n";
  j << "  \"frame_cpu_us\": { \"p50\": " << Decimals(Percentile(frameCpuUs, 0.50), 0)
    << ", \"p99\": " << Decimals(Percentile(frameCpuUs, 0.99), 0)
    << ", \"max\": " << Decimals(Percentile(frameCpuUs, 1.0), 0) << " },\n";
  j << "  \"process_cpu_ms_per_frame\": " << Decimals(processCpuMsPerFrame, 3) << ",\n";
  j << "  \"frames\": " << frames << ",\n";
  j << "  \"frames_drawn\": " << framesDrawn << ",\n";
  j << "  \"peak_rss_mb\": " << Decimals(peakRssMb, 1) << ",\n";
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
  out.close();
  // Checked after close, which flushes buffered bytes and can itself fail; a failed open or write
  // also still shows here.
  if (!out) {
    if (error) *error = path + ": cannot write the report";
    return false;
  }
  return true;
}

}  // namespace zem::app
