// A level played on a touch screen: the bot decides where the finger goes, and the finger
// arrives as a phone delivers it, SDL finger events with coordinates from 0 to 1 across the
// window, through SDL's queue and the window's event pump.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "engine/input/input.hpp"
#include "engine/render/renderer.hpp"
#include "support/no_renderer.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

TEST(Fingers, TheBotFinishesALevelWithFingerEventsThroughTheWindow) {
  app::SessionOptions so;
  so.dataDir = TempDir("fingers").string();
  so.logToStderr = false;
  so.remoteConfigDelay = 0.5f;
  std::string error;
  auto session = app::GameSession::Open(so, &error);
  ASSERT_NE(session, nullptr) << error;
  Engine& engine = session->engine();
  WindowOptions wo;
  wo.offscreen = true;
  wo.hidden = true;
  wo.width = 360;
  wo.height = 640;
  DrawFailure failure = DrawFailure::None;
  auto window = Renderer::Create(engine, wo, &error, &failure);
  if (!window) ZEM_NO_RENDERER(failure, error);

  int fingerCalls = 0, mouseCalls = 0;
  engine.System<Input>().SetObserver([&](const Input::RawEvent& e) {
    using Kind = Input::RawEvent::Kind;
    fingerCalls += e.kind == Kind::TouchDown || e.kind == Kind::TouchMove || e.kind == Kind::TouchUp;
    mouseCalls += e.kind == Kind::Mouse || e.kind == Kind::MousePosition;
  });
  app::AutoplayBot bot(engine, 1);
  int pushed = 0, lifts = 0;
  bot.SetFinger([&](app::AutoplayBot::FingerEvent what, Vec2 p) {
    SDL_Event e{};
    e.type = what == app::AutoplayBot::FingerEvent::Down   ? SDL_FINGERDOWN
             : what == app::AutoplayBot::FingerEvent::Move ? SDL_FINGERMOTION
                                                           : SDL_FINGERUP;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = 3;
    e.tfinger.x = p.x / float(engine.screen.width);
    e.tfinger.y = 1.0f - p.y / float(engine.screen.height);
    e.tfinger.pressure = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    ++pushed;
    lifts += e.type == SDL_FINGERUP;
  });
  // Frames of 1/60 s, each after the window's events are pumped (no wall clock: a fixed run).
  for (int frame = 0; frame < 60 * 240 && !bot.done() && !bot.failed(); ++frame) {
    bot.BeforeFrame();
    ASSERT_TRUE(window->PumpEvents());
    engine.RunFrame(1.0f / 60.0f);
  }
  ASSERT_TRUE(bot.done()) << bot.failure();
  EXPECT_EQ(bot.levelsCompleted(), 1);
  EXPECT_GT(pushed, 20);
  EXPECT_EQ(fingerCalls, pushed + lifts) << "one input call per finger event (a lift moves, then lifts)";
  EXPECT_EQ(mouseCalls, 0);
}

}  // namespace
}  // namespace zem::test
