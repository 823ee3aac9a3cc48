// The program's own systems each have their own place in the frame order: a game session
// that plays a while and draws offscreen makes every system it uses, and none ties with another.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_session.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

TEST(ProgramSystems, NoTwoShareAnOrder) {
  app::SessionOptions options;
  options.dataDir = TempDir("system-order").string();
  options.logToStderr = false;
  options.captureLog = true;
  std::string error;
  auto session = app::GameSession::Open(options, &error);
  ASSERT_TRUE(session) << error;
  Engine& engine = session->engine();
  WindowOptions window;
  window.hidden = true;
  // The render hook and its assets; without a GL context the rest of the program is checked.
  auto renderer = Renderer::Create(engine, window, &error);
  engine.RunFrames(120, 1.0f / 60.0f);
  int ties = 0;
  for (const LogLine& line : engine.logSinks().Captured())
    if (line.text.find("share the order") != std::string::npos) {
      ++ties;
      ADD_FAILURE() << line.text;
    }
  EXPECT_EQ(ties, 0);
  renderer.reset();
}

}  // namespace
}  // namespace zem::test
