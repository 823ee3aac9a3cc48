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

#include "app/game_app.hpp"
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

  // Runs the program with args to its end; returns the wait status, its standard error in err.
  int RunToEnd(const std::vector<std::string>& extra, std::string& err) {
    const std::string exe = ZEM_CLEANER_EXE, errFile = (dir / "stderr.txt").string();
    std::vector<std::string> args = {exe};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(errFile);
    std::ostringstream text;
    text << in.rdbuf();
    err = text.str();
    return status;
  }

  // Starts the program, waits for its session lines, sends sig; returns the wait status.
  int RunAndSignal(int sig) {
    return RunAndSignal(sig, [] {});
  }
  // The same, calling whileRunning between the session lines and the signal.
  template <class Fn>
  int RunAndSignal(int sig, Fn&& whileRunning) {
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
    whileRunning();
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
    Engine::CurrentScope current(engine);
    KeyValueStore store((dir / "store.sqlite3").string());
    return store.Has("VSM_LifetimeDuration") ? store.GetFloat("VSM_LifetimeDuration") : -1;
  }
  int Sessions() const {
    Engine engine;
    Engine::CurrentScope current(engine);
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

// One game per data directory: a second one says so in one line and exits with its own code,
// and once the first is gone (even killed) the directory is free again.
TEST_F(ProgramEnd, ASecondGameOnADataDirectoryInUseIsRefused) {
  const std::vector<std::string> second = {"--headless", "--frames", "1", "--data-dir", dir.string()};
  std::string err;
  int refused = -1;
  const int first = RunAndSignal(SIGKILL, [&] { refused = RunToEnd(second, err); });
  EXPECT_TRUE(WIFSIGNALED(first));
  EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == app::kExitDataDirInUse) << refused << ": " << err;
  EXPECT_EQ(err, "zem-cleaner: another game is running on the data directory " + dir.string() + "\n");
  EXPECT_EQ(Sessions(), 1) << "the refused game counted no session";

  const int after = RunToEnd(second, err);
  EXPECT_TRUE(WIFEXITED(after) && WEXITSTATUS(after) == 0) << after << ": " << err;
  EXPECT_EQ(Sessions(), 2);
}

// A data directory that is empty or cannot be one is an error, never the home directory.
TEST_F(ProgramEnd, AnEmptyOrUnusableDataDirectoryIsAnError) {
  std::ofstream(dir / "a-file") << "x";
  const struct {
    std::string dataDir;
    std::string says;
  } cases[] = {
      {"", "--data-dir: an empty path names no directory"},
      {(dir / "a-file").string(), "a-file: cannot be used as the data directory (not a directory)"},
      {(dir / "a-file" / "below").string(), "below: cannot be used as the data directory (it cannot be created)"},
  };
  for (const auto& c : cases) {
    std::string err;
    const int status = RunToEnd({"--headless", "--frames", "1", "--data-dir", c.dataDir}, err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << c.dataDir << ": " << status;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.dataDir << ": " << err;
  }
}

}  // namespace
}  // namespace zem::test
