// --frames N runs exactly N frames, and the report counts them. (The same in a window:
// e2e/window/frames_test.cpp.)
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

TEST(FramesAsked, HeadlessRunsExactlyThatMany) {
  for (long long n : {0LL, 1LL, 10LL, 61LL}) {
    SCOPED_TRACE(n);
    const fs::path dir = TempDir("frames_" + std::to_string(n)), report = dir / "report.json";
    const std::string command = std::string("'") + ZEM_CLEANER_EXE + "' --headless --frames " + std::to_string(n) +
                                " --data-dir '" + (dir / "data").string() + "' --report '" + report.string() +
                                "' > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(report);
    const nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r.value("frames", -1LL), n);
    EXPECT_EQ(r.value("windowed", true), false);
  }
}

}  // namespace
}  // namespace zem::test
