// The start-up of the default scene as its log shows it, and the end of a run: a
// termination signal is an orderly quit that saves the play time, a killed run saves none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_session.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "support/scene_test.hpp"

extern char** environ;

namespace zem::test {
namespace {

namespace fs = std::filesystem;

const char* const kReady = "VorbelAnalyticsManager.OnRemoteConfigsReady raised";
const char* const kSession = "<b>[VorbelSessionManager]</b> Session Count : 1";
const char* const kDay = "<b>[VorbelSessionManager]</b> Day Count : 0";

std::ptrdiff_t IndexOf(const std::vector<std::string>& lines, const std::string& text) {
  auto it = std::find(lines.begin(), lines.end(), text);
  return it == lines.end() ? -1 : it - lines.begin();
}

TEST(Startup, SessionLinesThenTheReadyEventAfterTheConfiguredDelay) {
  const fs::path dir = TempDir("startup");
  app::SessionOptions o;
  o.dataDir = dir.string();
  o.logToStderr = false;
  o.captureLog = true;
  o.remoteConfigDelay = 1.0f;
  std::string error;
  auto session = app::GameSession::Open(o, &error);
  ASSERT_NE(session, nullptr) << error;
  int frames = 0;
  while (frames < 600 && IndexOf(Log::CapturedTexts(), kReady) < 0) {
    session->engine().RunFrame(1.0f / 60);
    ++frames;
  }
  EXPECT_GE(frames, 60);  // not before one second of frames
  EXPECT_LE(frames, 62);
  const auto lines = Log::CapturedTexts();
  const auto session1 = IndexOf(lines, kSession), day = IndexOf(lines, kDay), ready = IndexOf(lines, kReady);
  ASSERT_GE(session1, 0);
  EXPECT_EQ(day, session1 + 1);
  EXPECT_GT(ready, day);
  session.reset();
  fs::remove_all(dir);
}

// The program, run headless on a data directory, stopped by a signal once it has started.
class ProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override { dir = TempDir("signal"); }
  void TearDown() override { fs::remove_all(dir); }

  // Starts the program, waits for its session lines, sends sig; returns the wait status.
  int RunAndSignal(int sig) {
    const std::string exe = ZEM_CLEANER_EXE, data = dir.string();
    std::vector<std::string> args = {exe, "--headless", "--frames", "1000000000", "--data-dir", data};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return -1;
    // The log file is appended to by every run: wait for this run's line.
    ++runs;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until && LogCount("Day Count : ") < runs)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LogCount("Day Count : "), runs);
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  int LogCount(const std::string& text) const {
    std::ifstream in(dir / "zem-cleaner.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  }
  // The stored lifetime total, or -1 when none is stored.
  float Lifetime() const {
    Engine engine;
    KeyValueStore store((dir / "store.sqlite3").string());
    return store.Has("VSM_LifetimeDuration") ? store.GetFloat("VSM_LifetimeDuration") : -1;
  }
  int Sessions() const {
    Engine engine;
    return KeyValueStore((dir / "store.sqlite3").string()).GetInt("VSM_SessionCount");
  }

  fs::path dir;
  int runs = 0;
};

TEST_F(ProgramEnd, TerminationSignalsQuitInOrderAndAKillSavesNothing) {
  int status = RunAndSignal(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const float first = Lifetime();
  EXPECT_GT(first, 0);

  status = RunAndSignal(SIGINT);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const float second = Lifetime();
  EXPECT_GT(second, first);

  status = RunAndSignal(SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Lifetime(), second);  // the killed run added nothing
  EXPECT_EQ(Sessions(), 3);       // but it was counted
}

}  // namespace
}  // namespace zem::test
