#include "app/frame_cpu_meter.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace zem::app {
namespace {

// A scripted loop: each frame takes `wall` seconds of wall time and `cpu` seconds of CPU.
double g_wall = 0, g_cpu = 0;
int g_cpuReads = 0;
double Wall() { return g_wall; }
double Cpu() {
  ++g_cpuReads;
  return g_cpu;
}

struct Frame {
  double wall, cpu;
};

std::vector<double> Measure(const std::vector<Frame>& frames, double window) {
  g_wall = 100, g_cpu = 7, g_cpuReads = 0;
  std::vector<double> out;
  FrameCpuMeter meter(out, window, &Wall, &Cpu);
  meter.Begin();
  for (const Frame& f : frames) {
    g_wall += f.wall;
    g_cpu += f.cpu;
    meter.FrameEnd();
  }
  meter.Finish();
  return out;
}

TEST(FrameCpuMeter, SharesEachReadingAmongItsFramesByWallTime) {
  struct Case {
    const char* what;
    std::vector<Frame> frames;
    std::vector<double> expectUs;
    int cpuReads;  // Begin's included
  };
  const std::vector<Case> cases = {
      {"short frames share one reading evenly",
       {{1e-5, 1e-5}, {1e-5, 2e-5}, {1e-5, 3e-5}, {1e-5, 2e-5}},
       {20, 20, 20, 20},
       2},
      {"a frame longer than the window ends its reading",
       {{1e-5, 1e-5}, {3e-3, 3e-3}, {1e-5, 1e-5}, {1e-5, 1e-5}},
       {10, 3000, 10, 10},
       3},
      {"frames the wall clock does not see share evenly", {{0, 4e-6}, {0, 2e-6}}, {3, 3}, 2},
      {"a clock that goes back counts nothing", {{1e-5, -1e-3}}, {0}, 2},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = Measure(c.frames, 1e-3);
    ASSERT_EQ(got.size(), c.expectUs.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expectUs[i], 1e-6) << c.what << ", frame " << i;
    EXPECT_EQ(g_cpuReads, c.cpuReads) << c.what;
  }
}

TEST(FrameCpuMeter, FiguresAddUpToTheThreadsCpuTimeWithFewReadings) {
  std::vector<Frame> frames;
  double cpu = 0;
  for (int i = 0; i < 3000; ++i) {
    const double f = i % 500 == 7 ? 2.5e-3 : 6e-6 + 1e-7 * (i % 13);
    frames.push_back({f * 1.1, f});
    cpu += f;
  }
  const std::vector<double> got = Measure(frames, 5e-4);
  ASSERT_EQ(got.size(), frames.size());
  EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0), cpu * 1e6, 1e-3);
  EXPECT_LT(g_cpuReads, 100);
  // The level-building frames keep most of their own CPU time.
  for (std::size_t i = 7; i < got.size(); i += 500) EXPECT_GT(got[i], 0.8 * 2500) << i;
}

}  // namespace
}  // namespace zem::app
