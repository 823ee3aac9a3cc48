// The game on a data directory it cannot write: a full disk (a file-size limit in a forked
// child, or a small filesystem that is full when the game starts) or a read-only directory.
// It plays on from the save as it would with a working disk, never ends for it, leaves the
// save as it was and says once on standard error that progress will not be saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.hpp"
#include "engine/data/json_lines.hpp"
#include "support/child_process.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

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
    const std::string save = ReadFileText(dataDir / "store.sqlite3");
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
    EXPECT_EQ(ReadFileText(dataDir / "store.sqlite3"), save);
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

// A disk that filled during an earlier run left half an event at the end of the analytics
// file: the next run's events start on a line of their own, and the reader skips the fragment.
TEST_F(GameFaults, ATornAnalyticsLineLeavesTheNextRunsEventsWhole) {
  std::ofstream(dataDir / "analytics.jsonl", std::ios::binary)
      << R"({"kind":"progression","p0":"1","p1":null,"p2":null,"score":null,"status":"Start"})"
      << "\n"
      << R"({"kind":"progression","p0":"1","p1":nu)";
  std::string out;
  ASSERT_EQ(Play(1, out), 0) << out;
  const data::JsonLines lines = data::ReadJsonLines((dataDir / "analytics.jsonl").string());
  EXPECT_EQ(lines.error, "");
  EXPECT_EQ(lines.torn, 1);
  std::vector<std::string> progressions;
  for (const auto& e : lines.values)
    if (e.value("kind", "") == "progression") progressions.push_back(e.value("p0", "") + " " + e.value("status", ""));
  EXPECT_EQ(progressions, (std::vector<std::string>{"1 Start", "1 Start", "1 Complete"}));
}

// Fills the filesystem of dir until only `left` bytes are free.
bool FillLeaving(const fs::path& dir, off_t left) {
  const std::string filler = (dir / "filler").string();
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string block(4096, 'f');
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
  const bool ok = ::ftruncate(fd, size > left ? size - left : 0) == 0;
  ::close(fd);
  return ok;
}

// A small filesystem that is full when the game starts, with a little room left or none:
// where the save opens but cannot take a write, the game must still go on to the next room
// and the next (the level counter kept in memory), and an analytics file that stays empty
// is said on the console.
TEST_F(GameFaults, FullFilesystemAtStartStillPlaysEveryRoomInTurn) {
  const off_t kLeftKiB[] = {0, 16, 32, 40, 48, 56, 64, 96};
  ChildResult r = RunInChild({.smallFsDir = dataDir.string(), .smallFsBytes = 1 << 20}, [&] {
    for (std::size_t i = 0; i < std::size(kLeftKiB); ++i) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dataDir)) fs::remove_all(entry.path(), ec);
      if (!FillLeaving(dataDir, kLeftKiB[i] * 1024)) return 20;
      std::string out;
      const int code = Play(3, out);
      bool inTurn = code == 0;
      for (const char* room :
           {"level 1 (template 0): wash done", "level 2 (template 1): wash done", "level 3 (template 2): wash done"})
        inTurn = inTurn && out.find(room) != std::string::npos;
      const bool emptyAnalytics = fs::file_size(dataDir / "analytics.jsonl", ec) == 0;
      std::fprintf(stderr, "case %lld KiB left: %s\n", static_cast<long long>(kLeftKiB[i]),
                   emptyAnalytics ? "analytics file empty" : "analytics file written");
      if (!inTurn) {
        std::fprintf(stderr, "with %lld KiB left the game played (exit %d):\n%s", static_cast<long long>(kLeftKiB[i]),
                     code, out.c_str());
        return 30 + int(i);
      }
    }
    return 0;
  });
  if (r.skipped) GTEST_SKIP() << r.skipReason;
  ASSERT_TRUE(r.exited && r.code == 0) << r.Describe();
  // Every run whose analytics file stayed empty said why on the console.
  const int empty = CountLinesWith(r.stderrText, "analytics file empty");
  EXPECT_GT(empty, 0) << "no case kept the analytics file empty: the filesystem was not full";
  EXPECT_GE(CountLinesWith(r.stderrText, "analytics: cannot"), empty) << r.stderrText;
}

}  // namespace
}  // namespace zem::test
