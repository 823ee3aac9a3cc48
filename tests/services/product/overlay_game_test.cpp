// The default game whose remote configuration says "oskin", with the JNI bridge over the fake
// overlay plug-in in place of the desktop's none bridge: the A/B test starts the overlay, which
// runs its five steps against the plug-in, and the plug-in's events reach the game's
// analytics file as progressions, beside the levels' own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "sdk/android_jni/test_vm.hpp"
#include "services/overlay/delay_timer.hpp"
#include "services/overlay/oskin.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(OverlayInTheGame, OskinEventsReachTheAnalyticsFileAsProgressions) {
  const fs::path dir = TempDir("overlay_game");
  std::ofstream(dir / "remote_config.json") << R"({"ads": "oskin"})";
  auto timer = std::make_shared<VorbelSDK::DelayTimer>(VorbelSDK::DelayTimer::Time::Manual);
  VorbelSDK::Oskin::UseTimer(timer);
  sdk::JniJavaBridge* java = nullptr;
  auto fake = [&](const std::string& method, const sdk::JavaArgs& args = {}) {
    return java->CallStatic("zem.test.overlay.FakeOverlay", method, args);
  };

  app::SessionOptions o;
  o.dataDir = dir.string();
  o.logToStderr = false;
  o.captureLog = true;
  o.remoteConfigFile = (dir / "remote_config.json").string();
  o.remoteConfigDelay = 0.1f;
  o.beforeScene = [&](Engine& engine) {
    auto bridge = TestJavaBridge();
    ASSERT_TRUE(bridge);
    java = bridge.get();
    sdk::Java::Use(engine, std::move(bridge));
  };
  std::string error;
  auto session = app::GameSession::Open(o, &error);
  ASSERT_NE(session, nullptr) << error;
  ASSERT_NE(java, nullptr);
  fake("reset");

  app::AutoplayBot bot(session->engine(), 1);
  for (int i = 0; i < 60 * 60 * 5 && !bot.done() && !bot.failed(); ++i) {
    bot.BeforeFrame();
    session->engine().RunFrame(1.0f / 60.0f);
  }
  ASSERT_TRUE(bot.done()) << bot.failure();
  EXPECT_EQ(std::get<std::string>(fake("calls")),
            "setOverlaySide(activity,left);setOverlayTopPadding(activity,80);subscribeToEvents;launch");
  EXPECT_EQ(std::get<std::string>(fake("report", {std::string("overlay_opened")})), "");
  EXPECT_EQ(std::get<std::string>(fake("report", {std::string("overlay_closed")})), "");
  session->engine().RunFrame(1.0f / 60.0f);  // the events reach analytics on the main thread
  for (const LogLine& l : Log::Captured()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
  fake("reset");
  session.reset();
  VorbelSDK::Oskin::UseTimer(nullptr);

  std::vector<std::string> progressions;
  std::ifstream in(dir / "analytics.jsonl");
  for (std::string line; std::getline(in, line);) {
    const json e = json::parse(line);
    if (e["kind"] != "progression") continue;
    progressions.push_back(e["status"].get<std::string>() + " " + e["p0"].get<std::string>() +
                           (e["p1"].is_null() ? "" : " " + e["p1"].get<std::string>()));
  }
  // The level's pair, then the overlay's two events (reported after the level was won).
  ASSERT_EQ(progressions.size(), 4u);
  EXPECT_EQ(progressions[0], "Start 1");
  EXPECT_EQ(progressions[1], "Complete 1");
  EXPECT_EQ(progressions[2], "Complete Oskin overlay_opened");
  EXPECT_EQ(progressions[3], "Complete Oskin overlay_closed");
}

}  // namespace
}  // namespace zem::test
