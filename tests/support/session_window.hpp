#pragma once
// The game's session on a data directory of its own with a hidden window drawing it: for tests
// that look at what the real scene draws. SetUp skips where no GL context can be had at all
// (ZEM_NO_RENDERER); a fixture that derives from it returns from its own SetUp when this one
// skipped or failed (IsSkipped(), HasFatalFailure()).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/render/renderer.hpp"
#include "support/no_renderer.hpp"
#include "support/scene_test.hpp"

namespace zem::test {

class SessionWindowTest : public ::testing::Test {
 protected:
  // tag names the data directory; captureLog keeps the log's lines for Log::Captured.
  explicit SessionWindowTest(std::string tag, bool captureLog = false)
      : tag_(std::move(tag)), captureLog_(captureLog) {}

  void SetUp() override {
    app::SessionOptions options;
    options.dataDir = TempDir(tag_).string();
    options.logToStderr = false;
    options.captureLog = captureLog_;
    std::string error;
    session = app::GameSession::Open(options, &error);
    ASSERT_TRUE(session) << error;
    WindowOptions window;
    window.hidden = true;
    DrawFailure failure = DrawFailure::None;
    renderer = Renderer::Create(session->engine(), window, &error, &failure);
    if (!renderer) ZEM_NO_RENDERER(failure, error);
  }
  void TearDown() override {
    renderer.reset();
    session.reset();
  }
  // Frames as the windowed loop runs them: window events, the debug keys, the frame.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      renderer->PumpEvents();
      app::RunDebugKeys(session->engine());
      session->engine().RunFrame(1.0f / 60.0f);
    }
  }

  std::unique_ptr<app::GameSession> session;
  std::unique_ptr<Renderer> renderer;

 private:
  std::string tag_;
  bool captureLog_;
};

}  // namespace zem::test
