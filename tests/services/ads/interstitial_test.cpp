// Interstitials: start-up by InitializeAds, the unit checks, showing, the finished event and
// the reload, the pacing clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ads_fixture.hpp"

namespace zem::test {
namespace {

// These texts are compared with whole captured log lines, so a change of wording in the manager
// has to be made here too.
const char* const kNoUnitError = "No Interstitial Ad Unit was entered for Android";
const char* const kNoUnitWarning = "No Interstitial Ad Unit entered. Interstitial ads will not launch.";
const char* const kNotReady = "The ad SDK's interstitial ads are not yet ready";

// Counts how often the finished event is raised instead of just noting that it was, so a doubled
// event shows. The event is reached through the class, so the subscription can be made before a
// test creates its manager.
class InterstitialTest : public AdsManagerTest {
 protected:
  void SetUp() override {
    AdsManagerTest::SetUp();
    VorbelAdvertisingManager::InterstitialAdFinished.Subscribe([this] { ++finished; });
  }
  int finished = 0;
};

TEST_F(InterstitialTest, ClosedInterstitialRaisesFinishedOnceAndLoadsTheNextAtOnce) {
  VorbelAdvertisingManager& m = MakeStarted();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  EXPECT_TRUE(m.InitializedAds().Interstitial);
  m.ShowInterstitialAd();
  EXPECT_EQ(Asked(Kind::ShowInterstitial), 1u);
  EXPECT_TRUE(ads->Showing());
  EXPECT_EQ(finished, 0) << "finished follows the close";
  // The fixture's script closes a showing by itself after 1 s; no input is needed here.
  ASSERT_TRUE(RunUntil([&] { return finished > 0; }));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 2u) << "the next one is asked for with the close";
  // 100 frames are 12.5 s, time enough for a late second event to show up.
  Run(100);
  EXPECT_EQ(finished, 1);
}

// "adsoskin" starts interstitials twice: each notification is then handled twice, but a
// load asked for while one is under way joins it.
TEST_F(InterstitialTest, InitializeAdsTwiceHandlesEveryNotificationTwiceWithOneLoadAtATime) {
  // MakeStarted runs this function after its own settings, so it can take initializeByDefault
  // back. The two explicit calls below are then the only starts.
  VorbelAdvertisingManager& m = MakeStarted([](VorbelAdvertisingManager& m) { m.initializeByDefault = false; });
  m.InitializeAds();
  m.InitializeAds();
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 1u) << "the second start joins the first load";
  EXPECT_EQ(Asked(Kind::CreateBanner), 2u) << "banners are started again too";
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  m.ShowInterstitialAd();
  ASSERT_TRUE(RunUntil([&] { return finished > 0; }));
  // There was one showing, but each start subscribed its own handler, and both raise the event.
  EXPECT_EQ(finished, 2) << "two closes handled";
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 2u) << "one reload";
}

// Loads that fail for twenty minutes with the handlers doubled: one retry at a time, after
// the same delays as with one start, and a close or a display failure while a retry waits
// asks for nothing more.
TEST_F(InterstitialTest, DoubledHandlersNeverPileUpLoadsOverManyMinutes) {
  // The first load fills and the second fails; the last entry then holds for the loads after it.
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 1, "headlessCloseSeconds": 1,
             "interstitial": {"loads": ["fill", "fail"]}})");
  // Taken from the SDK's own event, so a failure is noted once however many handlers the manager
  // has.
  std::vector<double> failedAt;
  ads->InterstitialEvents().loadFailed.Subscribe(
      [&](const std::string&, const sdk::AdError&) { failedAt.push_back(engine->clock().time); });
  VorbelAdvertisingManager& m = MakeStarted([](VorbelAdvertisingManager& m) { m.initializeByDefault = false; });
  m.InitializeAds();
  m.InitializeAds();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  m.ShowInterstitialAd();  // closed after a second; every reload from now on fails
  ASSERT_TRUE(RunUntil([&] { return failedAt.size() == 2; }));
  m.ShowInterstitialAd();  // nothing loaded: finished at once, no load asked for
  // 20 * 60 / 0.125 makes 9600 frames.
  Run(int(20 * 60 / kDelta));
  // 2 + 4 + 8 + 16 + 32 = 62 s, then one every 64 s.
  EXPECT_GE(failedAt.size(), 20u);
  // Failures 1 to 6 take 62 s, and the remaining 1140 s or so hold 17 more at 64 s each, so about
  // 23 are expected. The bounds leave room for the frames that the loads themselves take.
  EXPECT_LE(failedAt.size(), 25u);
  EXPECT_GE(Asked(Kind::LoadInterstitial), failedAt.size() + 1) << "the first fill, and one load per failure";
  EXPECT_LE(Asked(Kind::LoadInterstitial), failedAt.size() + 2) << "and at most one more under way";
  // The shortest retry delay is 2 s, so a smaller gap would mean that two chains of retries run
  // side by side.
  for (std::size_t i = 1; i < failedAt.size(); ++i)
    EXPECT_GE(failedAt[i] - failedAt[i - 1], 2.0) << "one failure at a time, " << i;
}

TEST_F(InterstitialTest, InitializeAdsBeforeTheSdkIsUpAsksForTheLoadAtOnce) {
  Script(R"({"initializeSeconds": 3, "loadSeconds": 0})");
  VorbelAdvertisingManager& m = Make([](VorbelAdvertisingManager& m) { m.InterstitialAdUnitAndroid = "int"; });
  // One frame lets the manager get its start notification. The SDK needs 3 s, or 24 frames, so it
  // is still down when InitializeAds is called.
  Run(1);
  m.InitializeAds();
  EXPECT_FALSE(ads->IsInitialized());
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 1u);
  RunUntilUp();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }, 100));
}

struct UnitCase {
  const char* name;
  // No value and an empty text are different cases: the first adds an error line and leaves the
  // flag down, the second only warns and sets the flag.
  std::optional<std::string> unit;
  bool flag;
  std::vector<std::string> lines;        // after InitializeAds
  int finishedOnShow;                    // InterstitialAdFinished after a ShowInterstitialAd
  std::vector<std::string> linesOnShow;  // lines that showing adds
  // GoogleTest finds this by argument lookup and prints the case by its name instead of dumping
  // its bytes.
  friend void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.name; }
};

class InterstitialUnitTest : public InterstitialTest, public ::testing::WithParamInterface<UnitCase> {};

// The flag decides what showing does later. In the Empty case it is up, so ShowInterstitialAd goes
// on to find nothing ready, logs that and raises finished. In the Absent case it is down, and the
// call returns with no line and no event.
TEST_P(InterstitialUnitTest, MissingUnitIsReportedAndNothingIsLoaded) {
  const UnitCase& c = GetParam();
  VorbelAdvertisingManager& m = MakeStarted([&](VorbelAdvertisingManager& m) {
    m.InterstitialAdUnitAndroid = c.unit;
    m.initializeByDefault = false;
    m.ShouldShowBannerAds = false;
  });
  // The lines are compared as a whole list, so what the start logged has to be dropped first.
  Log::ClearCapture();
  m.InitializeAds();
  EXPECT_EQ(Lines(), c.lines);
  EXPECT_EQ(m.InitializedAds().Interstitial, c.flag);
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 0u);
  // 40 frames are 5 s, longer than the first retry delay of 2 s, so a retry would be seen in the
  // last check.
  Run(40);
  Log::ClearCapture();
  m.ShowInterstitialAd();
  EXPECT_EQ(finished, c.finishedOnShow);
  EXPECT_EQ(Lines(), c.linesOnShow);
  EXPECT_EQ(Asked(Kind::ShowInterstitial), 0u);
  Run(40);
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 0u) << "nothing is retried";
}

INSTANTIATE_TEST_SUITE_P(Units, InterstitialUnitTest,
                         ::testing::Values(UnitCase{"Empty", std::string(""), true, {kNoUnitWarning}, 1, {kNotReady}},
                                           UnitCase{
                                               "Absent", std::nullopt, false, {kNoUnitError, kNoUnitWarning}, 0, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The load takes 30 s and no frame runs after the call, so the event must be raised inside
// ShowInterstitialAd itself. A caller that waits for finished is therefore not left hanging when
// there is no ad.
TEST_F(InterstitialTest, ShowingWhileNothingIsLoadedRaisesFinishedWithItsErrorLine) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 30})");
  VorbelAdvertisingManager& m = MakeStarted();
  Log::ClearCapture();
  m.ShowInterstitialAd();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{kNotReady}));
  EXPECT_EQ(Log::Captured().at(0).level, LogLevel::Error);
  EXPECT_EQ(Asked(Kind::ShowInterstitial), 0u);
}

// Make runs no frame, so the start notification has not come and initializeByDefault has had no
// effect yet. Unlike a started manager with nothing loaded, this one raises no finished event and
// logs nothing.
TEST_F(InterstitialTest, ShowingBeforeTheStartDoesNothing) {
  VorbelAdvertisingManager& m = Make([](VorbelAdvertisingManager& m) {
    m.InterstitialAdUnitAndroid = "int";
    m.initializeByDefault = true;
  });
  Log::ClearCapture();
  m.ShowInterstitialAd();
  m.ShowRewardedVideoAd(RewardType::ShopCoins);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(ads->Requests().empty());
  EXPECT_FALSE(m.InitializedAds().Interstitial);
}

// The SDK is up but interstitials were never started, so showing is silent here as well: a caller
// gets no finished event to wait for.
TEST_F(InterstitialTest, WithoutInitializeAdsShowingDoesNothing) {
  VorbelAdvertisingManager& m = MakeStarted([](VorbelAdvertisingManager& m) { m.initializeByDefault = false; });
  Run(20);
  m.ShowInterstitialAd();
  Run(20);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 0u);
  EXPECT_EQ(Asked(Kind::ShowInterstitial), 0u);
}

TEST_F(InterstitialTest, DisplayFailureLogsItsReasonRaisesFinishedAndReloads) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0,
             "interstitial": {"displays": [{"show": false, "error": "AdDisplayFailed", "info": "broken creative"}]}})");
  VorbelAdvertisingManager& m = MakeStarted();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  Log::ClearCapture();
  m.ShowInterstitialAd();
  // A display that fails must report back within 10 frames, or 1.25 s; there is no close to wait
  // for.
  ASSERT_TRUE(RunUntil([&] { return finished > 0; }, 10));
  EXPECT_EQ(finished, 1);
  const auto lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Interstitial ad failed to display: broken creative Error Code: AdDisplayFailed"),
            lines.end());
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 2u);
}

// The pacing clock counts unscaled fixed steps; showing clears the flag, the close sets the
// clock back; ShowInterstitialAd does not wait for it.
TEST_F(InterstitialTest, PacingClockRunsOnFixedStepsAndRestartsAtTheClose) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "headlessCloseSeconds": 2})");
  VorbelAdvertisingManager& m = MakeStarted();
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  EXPECT_FALSE(m.ShouldShowInterstitialAd());
  m.ShowInterstitialAd();
  EXPECT_TRUE(ads->Showing()) << "shown without waiting for the interval";
  ASSERT_TRUE(RunUntil([&] { return finished > 0; }));
  // Copied now because the clock runs on with the next frame. It reads under 0.2 s, as the wait
  // above stops at the end of the 1/8 s frame in which the close was handled.
  const float afterClose = VorbelAdvertisingManager::timeSinceLastInterstitialAd;
  EXPECT_LT(afterClose, 0.2f);
  EXPECT_FLOAT_EQ(float(VorbelAdvertisingManager::minTimeBetweenInterstitialAds.get()), 30.0f);

  const float steps = float(engine->clock().fixedTime);
  // With the clock below 0.2 s at the start, 29 s more give at most 29.2 s, under the interval of
  // 30 s; the 2 s after that carry it past.
  Run(8 * 29);  // 29 s
  EXPECT_FALSE(m.ShouldShowInterstitialAd());
  // The clock must have grown by just as much as the engine's fixed time; the tolerance covers the
  // rounding of many float additions.
  EXPECT_NEAR(float(VorbelAdvertisingManager::timeSinceLastInterstitialAd),
              afterClose + float(engine->clock().fixedTime) - steps, 1e-3);
  Run(8 * 2);
  EXPECT_TRUE(m.ShouldShowInterstitialAd());
  // The reload has to be there first, since the flag is checked against a real showing.
  ASSERT_TRUE(RunUntil([&] { return ads->IsInterstitialReady("int"); }));
  m.ShowInterstitialAd();
  EXPECT_FALSE(m.ShouldShowInterstitialAd());
}

// At the clock's exact interval the flag is up: one fixed step a frame of 1/8 s adds up exactly.
TEST_F(InterstitialTest, PacingFlagIsUpOnceTheClockReachesTheInterval) {
  // The fixed step equals the frame delta, so each frame adds exactly one step. 1/8 has an exact
  // binary form, which is why the floats below can be compared for equality.
  engine->SetFixedDeltaTime(kDelta);
  VorbelAdvertisingManager& m = MakeStarted();
  // Starting at 29.5 s saves running the whole interval. Four steps of 0.125 s reach 30.0, where
  // the flag must already be up, so the comparison includes the interval itself.
  VorbelAdvertisingManager::timeSinceLastInterstitialAd = 29.5f;
  std::vector<std::pair<float, bool>> seen;
  for (int i = 0; i < 5; ++i) {
    Run(1);
    seen.emplace_back(VorbelAdvertisingManager::timeSinceLastInterstitialAd, m.ShouldShowInterstitialAd());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<float, bool>>{
                      {29.625f, false}, {29.75f, false}, {29.875f, false}, {30.0f, true}, {30.125f, true}}));
}

// The end of a showing, closed or failed, interstitial or rewarded: the finished event is
// raised once and before the next load is asked for; only a closed interstitial sets the
// pacing clock back, and only after the event.
struct EndCase {
  const char* name;
  bool rewarded;
  bool displayFails;
  // Whether the pacing clock starts again from zero; true only for an interstitial that was shown
  // and closed.
  bool clockSetBack;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class ShowingEndTest : public AdsManagerTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ShowingEndTest, FinishedComesBeforeTheReload) {
  const EndCase& c = GetParam();
  const std::string failure = R"({"displays": [{"show": false, "error": "AdDisplayFailed", "info": "broken"}]})";
  // The failing display is added only to the format under test. For InterstitialFailedToDisplay
  // the text ends in "headlessCloseSeconds": 2, "interstitial": {"displays": [...]}}; a case that
  // closes normally gets just the final brace.
  Script(std::string(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 1, "headlessCloseSeconds": 2)") +
         (c.displayFails ? std::string(c.rewarded ? R"(, "rewarded": )" : R"(, "interstitial": )") + failure : "") +
         "}");
  const Kind load = c.rewarded ? Kind::LoadRewarded : Kind::LoadInterstitial;
  std::vector<std::size_t> loadsAtFinish;
  std::vector<float> clockAtFinish;
  // Takes its readings while the event is being raised, because afterwards the reload and the
  // reset of the clock have already happened and their order can no longer be seen.
  auto seen = [&] {
    loadsAtFinish.push_back(Asked(load));
    clockAtFinish.push_back(VorbelAdvertisingManager::timeSinceLastInterstitialAd);
  };
  if (c.rewarded)
    VorbelAdvertisingManager::RewardedVideoAdFinished.Subscribe(seen);
  else
    VorbelAdvertisingManager::InterstitialAdFinished.Subscribe(seen);

  VorbelAdvertisingManager& m = MakeStarted();
  ASSERT_TRUE(RunUntil([&] { return c.rewarded ? m.IsRewardedVideoAdReady() : ads->IsInterstitialReady("int"); }));
  // Without this second the clock could be near zero anyway, and a reset could not be told from no
  // reset.
  Run(8);  // the pacing clock has run for a second at least
  const std::size_t loadsBefore = Asked(load);
  if (c.rewarded)
    m.ShowRewardedVideoAd(RewardType::Other);
  else
    m.ShowInterstitialAd();
  ASSERT_EQ(Asked(c.rewarded ? Kind::ShowRewarded : Kind::ShowInterstitial), 1u);
  ASSERT_TRUE(RunUntil([&] { return !loadsAtFinish.empty(); }, 100));
  // Read before the next Run, which adds another second and would hide the reset.
  const float clockAfter = VorbelAdvertisingManager::timeSinceLastInterstitialAd;
  // Another second in which a repeated event would add a second entry to loadsAtFinish, or a
  // doubled reload would raise the count.
  Run(8);
  EXPECT_EQ(loadsAtFinish, std::vector<std::size_t>{loadsBefore}) << "raised once, before the reload";
  EXPECT_EQ(Asked(load), loadsBefore + 1);
  EXPECT_GE(clockAtFinish.at(0), 1.0f) << "the clock is set back after the event";
  if (c.clockSetBack)
    EXPECT_LT(clockAfter, 0.2f);
  else
    EXPECT_GE(clockAfter, clockAtFinish.at(0));
}

// The last function turns the case name into part of the test name, so the names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ends, ShowingEndTest,
                         ::testing::Values(EndCase{"InterstitialClosed", false, false, true},
                                           EndCase{"InterstitialFailedToDisplay", false, true, false},
                                           EndCase{"RewardedClosed", true, false, false},
                                           EndCase{"RewardedFailedToDisplay", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zem::test
