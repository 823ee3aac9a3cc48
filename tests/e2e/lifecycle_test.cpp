// The game sent to the background and brought back as a phone's system does it: SDL's
// notices through SDL's queue and the window's event pump. In the background the game's
// clock stands still and nothing is drawn; everything recorded so far is on disk as soon as
// the notice has been taken, and the play time of the run is not added (only an orderly quit
// adds it). Back in front, play goes on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/game_session.hpp"
#include "engine/core/log.hpp"
#include "engine/device/app_lifecycle.hpp"
#include "engine/render/renderer.hpp"
#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "game/flow/zem_main.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/shipping/event_shipper.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

void Push(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(Lifecycle, TheBackgroundPausesAndPutsEverythingOnDiskTheForegroundGoesOn) {
  app::SessionOptions so;
  so.dataDir = TempDir("lifecycle").string();
  so.logToStderr = false;
  so.captureLog = true;
  so.remoteConfigDelay = 0.1f;
  so.collector = "http://127.0.0.1:9/";  // nobody there: the outbox keeps every record
  std::string error;
  auto session = app::GameSession::Open(so, &error);
  ASSERT_NE(session, nullptr) << error;
  Engine& engine = session->engine();
  WindowOptions wo;
  wo.offscreen = true;
  wo.hidden = true;
  wo.width = 180;
  wo.height = 320;
  auto window = Renderer::Create(engine, wo, &error);
  if (!window) GTEST_SKIP() << "no offscreen window here: " << error;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(window->PumpEvents());
      engine.RunFrame(1.0f / 60.0f);
    }
  };
  frames(30);
  ASSERT_NE(session->main()->level(), nullptr);
  shipping::EventShipper* shipper = shipping::EventShipper::Of(engine);
  ASSERT_NE(shipper, nullptr);

  // A second look at the save file, as the next run (or a killed one's successor) sees it.
  const fs::path storeFile = fs::path(so.dataDir) / "store.sqlite3";
  KeyValueStore disk(storeFile.string());
  Outbox diskOutbox(disk);
  sdk::Analytics::Of(engine).AddDesignEvent("before_background", 2);
  KeyValueStore::Default().SetInt("Zem_cleaner_004__current_level", 3);
  const std::size_t events = diskOutbox.Count(shipping::EventShipper::kEventKind);
  // An ad network reports from a thread of its own: the record waits for the next frame.
  std::thread([&] { shipper->Enqueue(shipping::EventShipper::kIlrdKind, R"({"revenue":0.01})"); }).join();
  ASSERT_EQ(diskOutbox.Count(shipping::EventShipper::kIlrdKind), 0u);

  const double time0 = engine.clock().time;
  const long long drawn0 = window->framesDrawn();
  Push(SDL_APP_WILLENTERBACKGROUND);
  Push(SDL_APP_DIDENTERBACKGROUND);
  ASSERT_TRUE(window->PumpEvents());  // the notices taken, no frame yet: a phone may stop here
  EXPECT_TRUE(AppLifecycle::InBackground(engine));
  EXPECT_EQ(engine.scaledTimeHolders(), std::vector<std::string>{"background"});
  EXPECT_EQ(diskOutbox.Count(shipping::EventShipper::kIlrdKind), 1u) << "the other thread's record is in the outbox";
  EXPECT_GE(diskOutbox.Count(shipping::EventShipper::kEventKind), events);
  EXPECT_EQ(disk.GetInt("Zem_cleaner_004__current_level"), 3);
  const std::string analytics = ReadFileText(fs::path(so.dataDir) / "analytics.jsonl");
  EXPECT_NE(analytics.find(R"("id":"before_background")"), std::string::npos) << analytics;
  EXPECT_EQ(analytics.back(), '\n') << "whole lines only";
  EXPECT_EQ(CapturedLinesWith("in the background: the save, the analytics file and the outboxes are on disk"), 1);
  EXPECT_FALSE(disk.Has("VSM_LifetimeDuration")) << "play time is added only at an orderly quit";

  frames(120);
  EXPECT_DOUBLE_EQ(engine.clock().time, time0) << "the game's clock stands still in the background";
  EXPECT_EQ(window->framesDrawn(), drawn0) << "nothing is drawn in the background";
  Push(SDL_APP_WILLENTERBACKGROUND);  // said again: still one pause, no second flush
  frames(1);
  EXPECT_EQ(engine.scaledTimeHolders().size(), 1u);

  Push(SDL_APP_WILLENTERFOREGROUND);
  Push(SDL_APP_DIDENTERFOREGROUND);
  frames(60);
  EXPECT_FALSE(AppLifecycle::InBackground(engine));
  EXPECT_TRUE(engine.scaledTimeHolders().empty());
  EXPECT_NEAR(engine.clock().time - time0, 1.0, 0.02) << "play goes on";
  EXPECT_GT(window->framesDrawn(), drawn0) << "the picture is back";
  EXPECT_EQ(CapturedLinesWith("in the background: the save"), 1);

  // The orderly quit adds the run's play time.
  engine.Quit();
  session->MarkQuit();
  EXPECT_GT(disk.GetFloat("VSM_LifetimeDuration"), 0.0f);
}

}  // namespace
}  // namespace zem::test
