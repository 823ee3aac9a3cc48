// The program sent to the background (SIGUSR1, the phone's system on the desktop) and then
// killed there, as a phone's system ends a stopped application: what it recorded is all on
// disk (the level counter, the analytics lines, the outbox records) and only the run's play
// time is missing, which an orderly quit alone adds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLevelKey = "Zem_cleaner_004__current_level";
constexpr const char* kLifetimeKey = "VSM_LifetimeDuration";
constexpr const char* kWentBack = "in the background: the save, the analytics file and the outboxes are on disk";

struct Lines {
  int all = 0, completes = 0;
};

Lines AnalyticsLines(const std::string& text) {
  Lines n;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "a torn analytics line: " << line;
    ++n.all;
    n.completes += !j.is_discarded() && j.value("kind", "") == "progression" && j.value("status", "") == "Complete";
  }
  return n;
}

// Everything the child needs is made before the fork: the child only opens, duplicates and
// executes.
pid_t Start(const fs::path& dataDir, const fs::path& out, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {ZEM_CLEANER_EXE, "--headless", "--data-dir", dataDir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 && std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0)
      env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string outPath = out.string();
  pid_t pid = fork();
  if (pid == 0) {
    int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(outFd, STDERR_FILENO);
    execve(ZEM_CLEANER_EXE, argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Waits up to a minute for the file to hold the text.
bool WaitFor(const fs::path& file, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (ReadFileText(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST(BackgroundKill, AGameKilledInTheBackgroundLosesOnlyThePlayTimeOfItsRun) {
  const fs::path dataDir = TempDir("background-kill"), outDir = TempDir("background-kill-out");
  const fs::path store = dataDir / "store.sqlite3", analytics = dataDir / "analytics.jsonl";

  // A first run that quits in order: its play time is kept.
  const int first = Wait(Start(dataDir, outDir / "first.txt", {"--autoplay", "1"}));
  ASSERT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0) << ReadFileText(outDir / "first.txt");
  float lifetime = 0;
  {
    KeyValueStore s(store.string());
    lifetime = s.GetFloat(kLifetimeKey);
    ASSERT_GT(lifetime, 0.0f);
    ASSERT_EQ(s.GetInt(kLevelKey), 1);
  }
  const std::size_t firstBytes = ReadFileText(analytics).size();

  // The second plays on with events going to a collector that is not there (they stay in the
  // outbox), goes to the background after its second level (the third of the save), and is
  // killed there.
  const fs::path out = outDir / "second.txt";
  const pid_t pid = Start(dataDir, out, {"--autoplay", "1000", "--collector", "http://127.0.0.1:9/"});
  const bool played = WaitFor(out, "level 2 (template 2): wash done");
  kill(pid, SIGUSR1);
  const bool wentBack = played && WaitFor(dataDir / "zem-cleaner.log", kWentBack);
  kill(pid, SIGKILL);
  const int status = Wait(pid);
  ASSERT_TRUE(played && wentBack) << ReadFileText(out);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "it was still running: " << ReadFileText(out);
  const std::string beforeKill = ReadFileText(analytics);

  const Lines all = AnalyticsLines(beforeKill), second = AnalyticsLines(beforeKill.substr(firstBytes));
  EXPECT_GE(all.completes, 2);
  KeyValueStore s(store.string());
  EXPECT_EQ(s.GetInt(kLevelKey), all.completes) << "the level counter of every completed level";
  EXPECT_EQ(Outbox(s).Count("event"), std::size_t(second.all)) << "every event of the killed run is in the outbox";
  EXPECT_EQ(s.GetInt("VSM_SessionCount"), 2);
  EXPECT_EQ(s.GetFloat(kLifetimeKey), lifetime) << "nothing added for a run ended in the background";
}

}  // namespace
}  // namespace zem::test
