// --frames N in a real window under Xvfb runs exactly N frames on the wall clock, as headless
// (e2e/frames_test.cpp). Skipped where xvfb-run is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

TEST(FramesAsked, AWindowRunsExactlyThatMany) {
  if (std::system("command -v xvfb-run > /dev/null && command -v xauth > /dev/null") != 0)
    GTEST_SKIP() << "xvfb-run (with xauth) is not installed";
  for (long long n : {1LL, 10LL, 61LL}) {
    SCOPED_TRACE(n);
    const fs::path dir = TempDir("window_frames_" + std::to_string(n)), report = dir / "report.json";
    // The game must choose the X11 window itself: the offscreen driver is taken out.
    const std::string command = std::string("env -u SDL_VIDEODRIVER xvfb-run -a -n 180 '") + ZEM_CLEANER_EXE +
                                "' --mute --frames " + std::to_string(n) + " --data-dir '" + (dir / "data").string() +
                                "' --report '" + report.string() + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(report);
    const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r.value("windowed", false), true) << "the run fell back to headless";
    EXPECT_EQ(r.value("frames", -1LL), n);
    EXPECT_GE(r.value("frames_drawn", -1LL), 1);
  }
}

}  // namespace
}  // namespace zem::test
