// The default scene in a game session: the remote value of "ads" decides, through the A/B
// test, whether interstitials and banners start and whether the overlay is started (on the
// desktop the overlay stops at its first step with one error line).
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.hpp"
#include "engine/core/log.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/core/ab_test/vorbel_ab_test_manager.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

using VorbelSDK::VorbelAdvertisingManager;

struct Case {
  std::string config;  // "" = the shipped data/remote_config.json
  bool ads;
  int overlayErrors;
};

class DefaultSceneABTest : public ::testing::TestWithParam<Case> {};

TEST_P(DefaultSceneABTest, TheRemoteValueStartsAdsOrTheOverlay) {
  const Case& c = GetParam();
  const auto dir = TempDir("abtest-game");
  app::SessionOptions options;
  options.dataDir = dir.string();
  options.logToStderr = false;
  options.captureLog = true;
  options.remoteConfigDelay = 0.25f;
  if (!c.config.empty()) {
    options.remoteConfigFile = (dir / "remote_config.json").string();
    std::ofstream(options.remoteConfigFile) << c.config;
  }
  std::string error;
  auto session = app::GameSession::Open(options, &error);
  ASSERT_TRUE(session) << error;
  Engine& engine = session->engine();
  ASSERT_TRUE(VorbelSDK::VorbelABTestManager::Instance());
  VorbelAdvertisingManager* ads = VorbelAdvertisingManager::Instance();
  ASSERT_TRUE(ads);

  // Before the configuration arrives the ad SDK is up, but interstitials and banners wait.
  engine.RunFrames(6, 1.0f / 60.0f);
  EXPECT_FALSE(ads->InitializedAds().Interstitial);
  EXPECT_FALSE(ads->InitializedAds().Banner);

  ASSERT_TRUE(engine.RunUntil([&] { return CapturedLinesWith("Vorbel AB Test : Ready") > 0; }, 600, 1.0f / 60.0f));
  engine.RunFrames(10, 1.0f / 60.0f);
  EXPECT_EQ(ads->InitializedAds().Interstitial, c.ads);
  EXPECT_EQ(ads->InitializedAds().Banner, c.ads);
  EXPECT_EQ(CapturedLinesWith("Initialize: setting the overlay side failed"), c.overlayErrors);
  EXPECT_EQ(CapturedLinesWith("Vorbel AB Test : Ready"), 1);
}

INSTANTIATE_TEST_SUITE_P(Values, DefaultSceneABTest,
                         ::testing::Values(Case{"", true, 0}, Case{R"({"ads": "oskin"})", false, 1},
                                           Case{R"({"ads": "adsoskin"})", true, 2},
                                           Case{R"({"banner": "ads"})", false, 0}));

// Every load fails (no fill) for ten minutes of game time. "adsoskin" starts interstitials
// twice, so each notification is handled twice; the failed loads still come one at a time,
// retried after 2, 4, ... 64 s, exactly as many as with "ads".
TEST(DefaultSceneRetries, NoFillForTenMinutesRetriesAsOftenWithAdsoskinAsWithAds) {
  std::vector<int> failures;
  for (const char* value : {"ads", "adsoskin"}) {
    SCOPED_TRACE(value);
    const auto dir = TempDir("abtest-retries");
    app::SessionOptions options;
    options.dataDir = dir.string();
    options.logToStderr = false;
    options.captureLog = true;
    options.remoteConfigDelay = 0.25f;
    options.adsSettingsFile = SourcePath("data/settings/scenarios/no_fill.json");
    options.remoteConfigFile = (dir / "remote_config.json").string();
    std::ofstream(options.remoteConfigFile) << R"({"ads": ")" << value << R"("})";
    std::string error;
    auto session = app::GameSession::Open(options, &error);
    ASSERT_TRUE(session) << error;
    session->engine().RunFrames(6000, 0.1f);
    failures.push_back(CapturedLinesWith("Interstitial ad failed to load"));
    EXPECT_GE(failures.back(), 10) << "retried all along";
    EXPECT_LE(failures.back(), 15) << "2+4+8+16+32 s, then one every 64 s";
    EXPECT_EQ(CapturedLinesWith("Rewarded video ad failed to load"), failures.back());
  }
  EXPECT_EQ(failures[0], failures[1]);
}

}  // namespace
}  // namespace zem::test
