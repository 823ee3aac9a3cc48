// The game killed over and over on one data directory, at random moments and at random
// writes to its save (some cut in half), then started again: the save is never found damaged
// and the level played next is the one after the last completed level, or that level again
// when the kill fell between its analytics line and the save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTemplates = 5;  // levels of the default scene; the sixth is the first again

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Env {
  std::string name, value;
};

struct GameRun {
  bool killed = false;
  int code = -1;
  std::string err;
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = TempDir("kill-data");
    outDir = TempDir("kill-out");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dataDir, ec);
    fs::remove_all(outDir, ec);
  }

  // Runs the game headless with the kill library preloaded; waits for it to end.
  GameRun Play(int levels, const std::vector<Env>& env) {
    const std::string err = (outDir / "err.txt").string();
    pid_t pid = fork();
    if (pid == 0) {
      for (const Env& e : env) setenv(e.name.c_str(), e.value.c_str(), 1);
      setenv("LD_PRELOAD", ZEM_KILL_SHIM, 1);
      // The sanitizer run's runtime would refuse a library loaded before it.
      const char* asan = getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
      int out = ::open("/dev/null", O_WRONLY);
      int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(errFd, STDERR_FILENO);
      const std::string n = std::to_string(levels);
      execl(ZEM_GAME_EXE, ZEM_GAME_EXE, "--headless", "--autoplay", n.c_str(), "--data-dir", dataDir.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    GameRun r;
    r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadAll(err);
    return r;
  }

  // Progression lines the analytics file got since the last call: (status, level).
  std::vector<std::pair<std::string, int>> NewProgressions() {
    std::vector<std::pair<std::string, int>> out;
    const std::string all = ReadAll(dataDir / "analytics.jsonl");
    std::istringstream in(all.substr(std::min(read_, all.size())));
    read_ = all.size();
    for (std::string line; std::getline(in, line);) {
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << "a torn analytics line: " << line;
      if (j.is_discarded() || j.value("kind", "") != "progression") continue;
      out.emplace_back(j.value("status", ""), std::stoi(j.value("p0", "0")));
    }
    return out;
  }

  fs::path dataDir, outDir;
  std::size_t read_ = 0;
};

int Next(int level) { return level % kTemplates + 1; }

TEST_F(KillTest, KilledGamesNeverDamageTheSaveAndGoOnFromTheLastCompletedLevel) {
  // A whole run of three levels: how long it takes and how often it writes the save.
  const std::string counted = (outDir / "writes.txt").string();
  const auto t0 = std::chrono::steady_clock::now();
  GameRun calibration = Play(3, {{"ZEM_COUNT_WRITES_TO", counted}});
  const auto wholeUs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(calibration.code, 0) << calibration.err;
  const long saveWrites = std::atol(ReadAll(counted).c_str());
  ASSERT_GT(saveWrites, 3);

  std::mt19937 rng(20261224);
  constexpr int kTimedKills = 24, kWriteKills = 16;
  int lastComplete = 0;  // level of the last Complete line, 0 before any
  // The save may still name the last completed level: the run before ended on its Complete
  // line, or was killed after only starting that level again.
  bool mayReplay = false;
  int replays = 0, timedReplays = 0;
  std::string previous;  // the run before, for the message of a failure
  auto check = [&](const GameRun& run, const std::string& what) {
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << what << ": " << run.err;
    EXPECT_EQ(run.err.find("will not be saved"), std::string::npos) << what << ": " << run.err;
    const auto lines = NewProgressions();
    std::string seen;  // this run's progressions, for the message of a failure
    for (const auto& [status, level] : lines) seen += " " + status + " " + std::to_string(level);
    SCOPED_TRACE(what + "; its progressions:" + seen +
                 "; the last completed level before it: " + std::to_string(lastComplete) +
                 (mayReplay ? " (it may be played again)" : "") + "; the run before: " + previous);
    previous = what + ":" + seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto& [status, level] = lines[i];
      if (i % 2 == 0) {
        ASSERT_EQ(status, "Start");
        if (i == 0 && mayReplay && level == lastComplete) {
          ++replays;  // the kill came between the level's analytics line and its save
        } else {
          ASSERT_EQ(level, Next(lastComplete)) << "the level after the last completed one";
        }
      } else {
        ASSERT_EQ(status, "Complete");
        ASSERT_EQ(level, lines[i - 1].second);
        lastComplete = level;
      }
    }
    if (!lines.empty())
      mayReplay =
          lines.back().first == "Complete" || (mayReplay && lines.size() == 1 && lines[0].second == lastComplete);
  };
  check(calibration, "the first, whole run");
  for (int i = 0; i < kTimedKills + kWriteKills; ++i) {
    std::vector<Env> env;
    std::string what;
    if (i < kTimedKills) {
      const long us = std::uniform_int_distribution<long>(0, wholeUs)(rng);
      env.push_back({"ZEM_KILL_AFTER_US", std::to_string(us)});
      what = "killed after " + std::to_string(us) + " us";
    } else {
      const long write = std::uniform_int_distribution<long>(1, saveWrites)(rng);
      const bool torn = i % 2 == 0;
      env.push_back({"ZEM_KILL_AT_WRITE", std::to_string(write)});
      if (torn) env.push_back({"ZEM_KILL_TORN", "1"});
      what = "killed at save write " + std::to_string(write) + (torn ? ", half written" : "");
    }
    GameRun run = Play(1000, env);
    ASSERT_TRUE(run.killed) << what << " (exit code " << run.code << "): " << run.err;
    const int before = replays;
    check(run, what);
    if (i < kTimedKills) timedReplays += replays - before;
  }
  GameRun last = Play(1, {});
  EXPECT_EQ(last.code, 0) << last.err;
  check(last, "the run after the last kill");

  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dataDir, ec))
    EXPECT_EQ(e.path().filename().string().find(".corrupt"), std::string::npos) << e.path();
  EXPECT_EQ(ReadAll(dataDir / "zem-cleaner.log").find("damaged"), std::string::npos);
  EXPECT_GT(lastComplete, 0) << "levels were completed between the kills";
  // A kill at a save write lands after the level's analytics line, so the level is played
  // again; a kill at a random moment seldom falls between the two.
  RecordProperty("replays", replays);
  RecordProperty("timed_replays", timedReplays);
  RecordProperty("levels_completed_last", lastComplete);
  EXPECT_GT(replays, 0);
  EXPECT_LE(timedReplays * 4, kTimedKills) << "a replay needs a kill in the narrow window before the save";
}

}  // namespace
}  // namespace zem::test
