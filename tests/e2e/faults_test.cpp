// The game on a data directory it cannot write: a full disk (a file-size limit in a forked
// child) or a read-only directory. It plays on from the save, never ends for it, leaves the
// save as it was and says once on standard error that progress will not be saved.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game_app.hpp"
#include "support/child_process.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class GameFaults : public ::testing::Test {
 protected:
  void SetUp() override { dataDir = TempDir("e2e-faults"); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  // Plays `levels` levels headless; returns the exit code, the output in out.
  int Play(int levels, std::string& out) {
    app::AppOptions o;
    o.headless = true;
    o.autoplay = levels;
    o.dataDir = dataDir.string();
    std::ostringstream o1, e1;
    int code = app::RunApp(o, o1, e1);
    out = o1.str() + e1.str();
    return code;
  }

  // In a child under setup: one level, which must be the third (the save holds two).
  void PlayTheThirdLevelUnder(const ChildSetup& setup) {
    std::string out;
    ASSERT_EQ(Play(2, out), 0) << out;
    const std::string save = ReadAll(dataDir / "store.sqlite3");
    ASSERT_FALSE(save.empty());

    ChildResult r = RunInChild(setup, [&] {
      std::string childOut;
      if (Play(1, childOut) != 0) return 30;
      if (childOut.find("(template 2): wash done") != std::string::npos) return 0;
      std::fprintf(stderr, "the child played:\n%s", childOut.c_str());
      return 31;
    });
    if (r.skipped) GTEST_SKIP() << r.skipReason;
    ASSERT_TRUE(r.exited && r.code == 0) << r.Describe();
    EXPECT_EQ(CountLinesWith(r.stderrText, "progress will not be saved"), 1) << r.stderrText;
    EXPECT_EQ(ReadAll(dataDir / "store.sqlite3"), save);
    EXPECT_FALSE(fs::exists(dataDir / "store.sqlite3.corrupt-1"));

    // Nothing of that run was saved: the next one plays the third level again.
    ASSERT_EQ(Play(1, out), 0) << out;
    EXPECT_NE(out.find("(template 2): wash done"), std::string::npos) << out;
  }

  fs::path dataDir;
};

TEST_F(GameFaults, FullDiskPlaysOnFromTheSaveWithoutSaving) {
  // Smaller than the log, the analytics file and the store already are: no write succeeds.
  PlayTheThirdLevelUnder({.fileSizeLimit = 256, .readOnlyDir = {}});
}

TEST_F(GameFaults, ReadOnlyDataDirectoryPlaysOnFromTheSaveWithoutSaving) {
  PlayTheThirdLevelUnder({.fileSizeLimit = -1, .readOnlyDir = dataDir.string()});
}

}  // namespace
}  // namespace zem::test
