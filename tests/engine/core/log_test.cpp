// The log from several threads at once (the analytics submission and web transfers log off
// the frame thread): every line reaches every sink whole, also while the main thread turns
// sinks on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

TEST(LogThreads, LinesFromSeveralThreadsReachEverySinkWhole) {
  const fs::path dir = TempDir("log");
  const std::string file = (dir / "zem-cleaner.log").string();
  Engine engine;
  Engine::CurrentScope current(engine);
  engine.logSinks().SetStderr(false);
  ASSERT_TRUE(engine.logSinks().SetFile(file));

  constexpr int kThreads = 4, kEach = 250;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kEach; ++i) Log::Info("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  go = true;
  // Meanwhile the main thread reads the capture and sets the console sink.
  for (int i = 0; i < 50; ++i) {
    (void)Log::Captured();
    engine.logSinks().SetStderr(false);
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(Log::Captured().size(), std::size_t(kThreads * kEach));
  ASSERT_TRUE(engine.logSinks().SetFile(""));  // closes and flushes the file
  std::ifstream in(file);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    ++lines;
    EXPECT_NE(line.find("[info] thread "), std::string::npos) << line;
  }
  EXPECT_EQ(lines, kThreads * kEach);
  fs::remove_all(dir);
}

// The log file is rotated at its size: a long history of runs keeps a few files of bounded
// size, the newest lines in the file itself.
TEST(LogFile, IsRotatedAtItsSizeKeepingAFewFiles) {
  const fs::path dir = TempDir("log-rotate");
  const fs::path file = dir / "zem-cleaner.log";
  constexpr std::size_t kMax = 4096;
  for (int run = 0; run < 20; ++run) {  // each run opens the file again, as the game does
    Engine engine;
    Engine::CurrentScope current(engine);
    engine.logSinks().SetStderr(false);
    ASSERT_TRUE(engine.logSinks().SetFile(file.string(), kMax));
    for (int i = 0; i < 40; ++i) Log::Info("run " + std::to_string(run) + " line " + std::to_string(i));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
    EXPECT_LE(entry.file_size(), kMax) << entry.path();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"zem-cleaner.1.log", "zem-cleaner.2.log", "zem-cleaner.3.log",
                                             "zem-cleaner.log"}));
  std::ifstream in(file);
  std::string last, line;
  while (std::getline(in, line)) last = line;
  EXPECT_NE(last.find("run 19 line 39"), std::string::npos) << last;
}

}  // namespace
}  // namespace zem::test
