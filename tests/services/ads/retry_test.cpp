// Failed loads of interstitials and rewarded videos are retried after 2^min(6, n) seconds of
// game time; a success resets n.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "ads_fixture.hpp"

namespace zem::test {
namespace {

// The case name becomes the suffix of the test's name, so it must be unique and made of letters,
// digits or underscores; PrintTo shows it instead of raw bytes.
struct RetryCase {
  const char* name;
  bool rewarded;
  float timeScale;
  friend void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }
};

class RetryTest : public AdsManagerTest, public ::testing::WithParamInterface<RetryCase> {
 protected:
  // The manager of the case's kind, with the load answers of loads.
  VorbelAdvertisingManager& Start(const std::string& loads) {
    const RetryCase& c = GetParam();
    // Initializing and loading take no time, so the gap after a failure is the retry delay alone.
    Script(std::string(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 1,
                           "headlessCloseSeconds": 1, ")") +
           (c.rewarded ? "rewarded" : "interstitial") + R"(": {"loads": )" + loads + "}}");
    engine->SetTimeScale(c.timeScale);
    sdk::FullscreenAdEvents& ev =
        c.rewarded ? static_cast<sdk::FullscreenAdEvents&>(ads->RewardedEvents()) : ads->InterstitialEvents();
    // Subscribed before Make creates the manager, so that even the first failure is recorded, on
    // both clocks.
    ev.loadFailed.Subscribe([this](const std::string&, const sdk::AdError&) {
      failedAt.push_back({engine->clock().time, engine->clock().unscaledTime});
    });
    return Make([&](VorbelAdvertisingManager& m) {
      (c.rewarded ? m.RewardedVideoAdUnitAndroid : m.InterstitialAdUnitAndroid) = "unit";
      // Rewarded loads have to start without this switch; only the interstitial cases turn it on.
      m.initializeByDefault = !c.rewarded;
    });
  }
  Kind LoadKind() const { return GetParam().rewarded ? Kind::LoadRewarded : Kind::LoadInterstitial; }
  std::size_t Loads() const { return Asked(LoadKind()); }
  bool Ready(VorbelAdvertisingManager& m) const {
    return GetParam().rewarded ? m.IsRewardedVideoAdReady() : ads->IsInterstitialReady("unit");
  }
  void Show(VorbelAdvertisingManager& m) const {
    GetParam().rewarded ? m.ShowRewardedVideoAd() : m.ShowInterstitialAd();
  }

  // Game and real seconds from each failure to the next load request.
  void Gaps(std::vector<double>& game, std::vector<double>& real) const {
    const auto loads = ads->Requests(LoadKind());
    // Pairs each failure with the first load strictly later in real time. The failed load itself
    // may carry the same time, as loads take none, and must not count. A failure with no later
    // load adds no gap.
    for (const auto& [gameAt, realAt] : failedAt)
      for (const auto& r : loads)
        if (r.realTime > realAt) {
          game.push_back(r.gameTime - gameAt);
          real.push_back(r.realTime - realAt);
          break;
        }
  }

  std::vector<std::pair<double, double>> failedAt;
};

TEST_P(RetryTest, DelaysDoubleFromTwoSecondsAndASuccessResetsThem) {
  VorbelAdvertisingManager& m = Start(R"(["fail", "fail", "fail", "fill", "fail", "fill"])");
  ASSERT_TRUE(RunUntil([&] { return Ready(m); }));
  EXPECT_EQ(Loads(), 4u);
  Show(m);  // closed after a second: the reload fails once and is retried after 2 s again
  // The fifth answer fails and the sixth fills, so the reload after the showing accounts for loads
  // 5 and 6.
  ASSERT_TRUE(RunUntil([&] { return Loads() == 6 && Ready(m); }));

  std::vector<double> game, real;
  Gaps(game, real);
  EXPECT_EQ(game, (std::vector<double>{2, 4, 8, 2})) << "seconds of game time";
  const double s = GetParam().timeScale;
  // At scale 2 the real gaps are 1, 2, 4, 1; at 0.5 they are 4, 8, 16, 4. Powers of two divide
  // exactly, so the doubles can be compared with ==.
  EXPECT_EQ(real, (std::vector<double>{2 / s, 4 / s, 8 / s, 2 / s})) << "real seconds follow the time scale";
}

TEST_P(RetryTest, FromTheSixthFailureInARowEveryRetryWaitsSixtyFourSeconds) {
  // The single answer has to serve all nine loads.
  Start(R"(["fail"])");
  // Eight waits add up to 254 game seconds, or 508 real ones at half speed, hence the explicit
  // limit.
  ASSERT_TRUE(RunUntil([&] { return Loads() == 9; }, 20000));
  std::vector<double> game, real;
  Gaps(game, real);
  // Nine loads enclose eight gaps. The sixth failure gives 2^6 = 64, and the seventh and eighth
  // stay there because the exponent is capped.
  EXPECT_EQ(game, (std::vector<double>{2, 4, 8, 16, 32, 64, 64, 64}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RetryTest,
                         ::testing::Values(RetryCase{"Interstitial", false, 1}, RetryCase{"Rewarded", true, 1},
                                           RetryCase{"InterstitialAtDoubleSpeed", false, 2},
                                           RetryCase{"RewardedAtHalfSpeed", true, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::test
