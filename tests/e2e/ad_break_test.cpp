// Ads between levels, played by the bot on the default scene headless: interstitials after
// the level-complete panel once the pacing interval has passed, play held while one is up,
// the ad stand-in scripted to fail every load, the close button pressed when the ad waits for
// the player, and a run whose interstitials were never started.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ad_lines.hpp"
#include "app/ad_break.hpp"
#include "app/autoplay_bot.hpp"
#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/timeline.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = sdk::DesktopAds::Request::Kind;

constexpr int kLevels = 5;
constexpr double kInterval = 12;  // the remote configuration's "minAdsTime" in these runs

class AdBreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = TempDir("adbreak");
    remoteConfig = dataDir / "remote_config.json";
    WriteRemoteConfig(json{{"ads", "ads"}, {"minAdsTime", std::to_string(int(kInterval))}});
  }
  void TearDown() override {
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  void WriteRemoteConfig(const json& values) { std::ofstream(remoteConfig) << values.dump(); }

  void Open(const std::string& scene = "") {
    app::SessionOptions o;
    o.scenePath = scene;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.captureLog = true;
    o.captureTimeline = true;
    o.remoteConfigFile = remoteConfig.string();
    o.remoteConfigDelay = 0.1f;
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    ads = sdk::Ads::StandIn(session->engine());
    ASSERT_NE(ads, nullptr);
  }

  void Script(const std::string& text) {
    std::string error;
    std::optional<sdk::AdScript> script = sdk::AdScript::FromJson(text, &error);
    ASSERT_TRUE(script) << error;
    ads->SetScript(std::move(*script));
  }

  // The bot plays kLevels levels; counts the frames in which scaled time stood still.
  void Play() {
    app::AutoplayBot bot(session->engine(), kLevels);
    for (int i = 0; i < kMaxPlayFrames && !bot.done() && !bot.failed(); ++i) {
      bot.BeforeFrame();
      session->engine().RunFrame(kFrameDelta);
      if (session->engine().clock().frameDeltaTime <= 0) ++stillFrames;
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    ASSERT_TRUE(bot.done());
    EXPECT_EQ(bot.levelsCompleted(), kLevels);
  }

  AdLines Lines() const { return ReadAdLines(Timeline::Lines(session->engine())); }

  fs::path dataDir, remoteConfig;
  std::unique_ptr<app::GameSession> session;
  sdk::DesktopAds* ads = nullptr;
  int stillFrames = 0;
};

// The program as a player starts it: the report counts what was shown, the timeline shows the
// pacing and each hold, the log says why play waited.
TEST_F(AdBreakTest, InterstitialsComeBetweenLevelsOncePacedAndHoldPlayUntilClosed) {
  app::AppOptions o;
  o.headless = true;
  o.autoplay = kLevels;
  o.dataDir = dataDir.string();
  o.report = (dataDir / "report.json").string();
  o.timeline = (dataDir / "timeline.jsonl").string();
  o.remoteConfigFile = remoteConfig.string();
  o.remoteConfigDelay = 0.1f;
  std::ostringstream out, err;
  ASSERT_EQ(app::RunApp(o, out, err), 0) << err.str();

  const json report = ReadJsonFile(o.report);
  EXPECT_EQ(report["levels_completed"], kLevels);
  std::vector<std::string> lines;
  std::ifstream timeline(o.timeline);
  for (std::string line; std::getline(timeline, line);) lines.push_back(line);
  const AdLines a = ReadAdLines(lines);

  ASSERT_GE(a.shownAt.size(), 1u) << "at least one interstitial";
  EXPECT_EQ(report["interstitials_shown"], a.shownAt.size());
  EXPECT_EQ(report["rewarded_shown"], 0) << "the bot leaves rewarded videos alone";
  EXPECT_EQ(a.closedAt.size(), a.shownAt.size()) << "each one closed";
  EXPECT_EQ(a.askedAt.size(), a.shownAt.size()) << "every ask found a loaded ad";
  ExpectPaced(a, kInterval);

  // Each hold: from the ask to the close, scaled time stood still and nothing happened in the
  // game, while the ad ran its headless course in real time.
  ASSERT_EQ(a.holds.size(), a.shownAt.size());
  EXPECT_FALSE(a.openHold);
  for (const Hold& h : a.holds) {
    EXPECT_DOUBLE_EQ(h.game1, h.game0);
    EXPECT_GE(h.RealSeconds(), 6.0 - kFrameSlack) << "headlessCloseSeconds of data/settings/ads.json";
    EXPECT_LT(h.RealSeconds(), 60.0) << "ended by the close, not by the time limit";
    EXPECT_EQ(h.hubActions, 0);
  }
  std::ifstream log(dataDir / "zem-cleaner.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("(interval 12.0 s): asking for one"), std::string::npos);
  EXPECT_NE(text.find("ad break: the interstitial is over; play goes on after"), std::string::npos);
}

// No fill at all: every load fails and is retried after 2, 4, 8, 16 s; the breaks find nothing
// loaded, the finished event comes at once, and no frame ever waits.
TEST_F(AdBreakTest, FailingLoadsAreRetriedAndNoFrameWaits) {
  Open();
  Script(R"({"initializeSeconds": 0.5, "loadSeconds": 0.8,
             "interstitial": {"loads": ["fail"]}, "rewarded": {"loads": ["fail"]}})");
  Play();

  EXPECT_EQ(stillFrames, 0) << "scaled time never stopped";
  const AdLines a = Lines();
  EXPECT_TRUE(a.holds.empty());
  EXPECT_TRUE(a.shownAt.empty());
  ASSERT_GE(a.askedAt.size(), 1u) << "the pacing interval passed during the five levels";
  ExpectPaced(a, kInterval);
  EXPECT_EQ(CapturedLinesWith("The ad SDK's interstitial ads are not yet ready"), int(a.askedAt.size()));

  // The delays in the log, and from each failure to the next load request, in game time.
  const float delays[] = {2, 4, 8, 16};
  std::vector<double> failedAt;
  for (const std::string& text : Timeline::Lines(session->engine()))
    if (const json j = json::parse(text);
        j["kind"] == "log" && j["text"].get<std::string>().rfind("Interstitial ad failed to load", 0) == 0)
      failedAt.push_back(j["game"]);
  ASSERT_GE(failedAt.size(), std::size(delays));
  const std::vector<sdk::DesktopAds::Request> loads = ads->Requests(Kind::LoadInterstitial);
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    const std::string line = "Interstitial ad failed to load (NoFill), " + std::to_string(i + 1) +
                             " in a row; loading again in " + std::to_string(int(delays[i])) + " s";
    EXPECT_EQ(CapturedLinesWith(line), 1) << line;
    auto next = std::find_if(loads.begin(), loads.end(), [&](const auto& r) { return r.gameTime >= failedAt[i]; });
    ASSERT_NE(next, loads.end()) << "no load after failure " << i + 1;
    EXPECT_NEAR(next->gameTime - failedAt[i], delays[i], kFrameSlack) << "after failure " << i + 1;
  }
  EXPECT_GE(CapturedLinesWith("Rewarded video ad failed to load (NoFill), 1 in a row; loading again in 2 s"), 1);
}

// When the ad waits for the player (as in a window), the bot presses its close button once
// the countdown has ended; play goes on with the close.
TEST_F(AdBreakTest, BotClosesAWaitingAdWithItsButton) {
  Open();
  ads->SetWindowed(true);
  Play();

  const AdLines a = Lines();
  ASSERT_GE(a.shownAt.size(), 1u);
  EXPECT_EQ(a.closedAt.size(), a.shownAt.size());
  ASSERT_EQ(a.holds.size(), a.shownAt.size());
  for (const Hold& h : a.holds) {
    EXPECT_GE(h.RealSeconds(), 5.0 - kFrameSlack) << "not before the countdown (countdownSeconds) has ended";
    EXPECT_LT(h.RealSeconds(), 5.0 + 0.5) << "pressed soon after, long before the ad would close itself";
    EXPECT_DOUBLE_EQ(h.game1, h.game0);
  }
  const app::AdBreak* adBreak = app::AdBreak::Find(session->engine());
  ASSERT_NE(adBreak, nullptr);
  EXPECT_EQ(adBreak->timedOut(), 0);
  EXPECT_FALSE(ads->Showing());
}

// Interstitials never started (no ad manager start-up for them, no A/B variation that asks):
// the breaks ask, the manager does nothing, and nothing waits.
TEST_F(AdBreakTest, NothingWaitsWhenInterstitialsWereNeverStarted) {
  json scene = ReadJsonFile(app::DefaultScenePath());
  const fs::path dataFolder = fs::path(app::DefaultScenePath()).parent_path();
  for (json& obj : scene["objects"])
    if (obj.contains("components"))
      for (json& c : obj["components"])
        if (c.value("type", "") == "VorbelAdvertisingManager") {
          c["initializeByDefault"] = false;
          c["SettingsFile"] = (dataFolder / c["SettingsFile"].get<std::string>()).string();
        }
  for (auto& [name, file] : scene["templates"].items()) file = (dataFolder / file.get<std::string>()).string();
  const fs::path scenePath = dataDir / "no_interstitials.json";
  std::ofstream(scenePath) << scene.dump(1);
  WriteRemoteConfig(json{{"minAdsTime", std::to_string(int(kInterval))}});  // and no "ads" key

  Open(scenePath.string());
  Play();
  EXPECT_EQ(stillFrames, 0);
  const AdLines a = Lines();
  ASSERT_GE(a.askedAt.size(), 1u);
  EXPECT_TRUE(a.holds.empty());
  EXPECT_TRUE(ads->Requests(Kind::ShowInterstitial).empty());
  EXPECT_GE(CapturedLinesWith("interstitials were not started, nothing waits"), 1);
}

}  // namespace
}  // namespace zem::test
