// --frames N runs exactly N frames, and the report counts them. (The same in a window:
// e2e/window/frames_test.cpp.)
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/store/store.hpp"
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

// The stored play-time total only grows: a run of no frames (the tracker never starts) leaves
// it as it was, a run of some frames adds its seconds.
TEST(FramesAsked, NoFramesLeaveTheStoredPlayTimeAlone) {
  const fs::path dir = TempDir("frames_lifetime"), data = dir / "data", store = data / "store.sqlite3";
  fs::create_directories(data);
  auto lifetime = [&] {
    Engine engine;
    Engine::CurrentScope current(engine);
    KeyValueStore kv(store.string());
    return kv.Has("VSM_LifetimeDuration") ? kv.GetFloat("VSM_LifetimeDuration") : -1.0f;
  };
  {
    Engine engine;
    Engine::CurrentScope current(engine);
    KeyValueStore(store.string()).SetFloat("VSM_LifetimeDuration", 5000.0f);
  }
  auto run = [&](int frames) {
    const std::string command = std::string("'") + ZEM_CLEANER_EXE + "' --headless --frames " + std::to_string(frames) +
                                " --data-dir '" + data.string() + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  };
  run(0);
  EXPECT_FLOAT_EQ(lifetime(), 5000.0f);
  run(30);
  EXPECT_GT(lifetime(), 5000.0f);
  EXPECT_LT(lifetime(), 5000.0f + 600.0f);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
