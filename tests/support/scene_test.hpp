#pragma once
// A fresh engine per test (so a fresh log capture, hub, selection, analytics stand-in...),
// with a throwaway data directory and a store in it. The engine is current for the test (a
// scope the fixture holds, ended before the engine goes).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace zem::test {

// A frame of play at 60 frames a second, and the most frames a run of the bot may take (ten
// minutes of game time) before a test calls the level unfinishable.
inline constexpr float kFrameDelta = 1.0f / 60.0f;
inline constexpr int kMaxPlayFrames = 60 * 60 * 10;

// Path of a file in the source tree ("tests/game/flow/fixtures/x.json").
std::string SourcePath(const std::string& relative);
// A new empty directory under the system temp directory, removed at exit of the test.
std::filesystem::path TempDir(const std::string& tag);
// How many captured log lines (Log::CapturedTexts) contain text.
int CapturedLinesWith(const std::string& text);

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs frames of 1/60 s (or dt).
  void Step(int frames = 1, float dt = 1.0f / 60.0f) { engine->RunFrames(frames, dt); }
  bool LogHas(const std::string& text) const;
  int LogCount(const std::string& text) const;
  // Ends the engine (its scope first) and makes a fresh one, current in its place: the next
  // run of the program, on the same data directory.
  Engine& NewEngine();

  std::unique_ptr<Engine> engine;
  std::optional<Engine::CurrentScope> current;
  std::filesystem::path dataDir;
};

}  // namespace zem::test
