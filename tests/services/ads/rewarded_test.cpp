// Rewarded videos: which reward a finished video grants (the walk over the pending flags),
// nobody listening, readiness, loads after every showing; and banners.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ads_fixture.hpp"

namespace zem::test {
namespace {

// One step of a reward case: a video shown through the manager for a type (or, with no type,
// one the SDK shows without the manager flagging anything), watched to its end or left early.
struct Showing {
  std::optional<RewardType> type;  // nullopt: shown past the manager
  // When false, Play closes the ad itself right after it opens; when true, Play leaves it alone
  // and waits for the finished event.
  bool watched;
  // Read only when a type is set, because Play checks for a missing type first. The type is then
  // not passed on; it just keeps the step out of the branch that goes past the manager.
  bool noArgument = false;  // ShowRewardedVideoAd()
};

// The showings are played in order on a single manager, and rewards is the complete list expected
// over all of them. A grant too many, one too few or one out of order fails the case.
struct RewardCase {
  const char* name;
  std::vector<Showing> showings;
  std::vector<RewardType> rewards;
  // GoogleTest finds this friend by argument-dependent lookup and prints the case name in its
  // messages instead of the bytes of the struct.
  friend void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }
};

class RewardedTest : public AdsManagerTest {
 protected:
  void SetUp() override {
    AdsManagerTest::SetUp();
    // The events are static members of the manager, so both counters can be attached before a
    // manager exists and the very first load is counted too.
    VorbelAdvertisingManager::RewardedVideoAdFinished.Subscribe([this] { ++finished; });
    VorbelAdvertisingManager::RewardedVideoLoaded.Subscribe([this] { ++loaded; });
  }
  // Kept out of SetUp so that a test can let a reward be raised while nobody is subscribed, and
  // start listening afterwards.
  void Listen() {
    VorbelAdvertisingManager::RewardedVideoAdReward.Subscribe([this](RewardType t) { rewards.push_back(t); });
  }
  // Plays one showing from ready to finished. A failing ASSERT returns from this function only, so
  // the calling test carries on with its next line.
  void Play(VorbelAdvertisingManager& m, const Showing& s) {
    // Each showing uses up the loaded ad, so a second Play has to wait here until the load that
    // follows the previous showing has come in.
    ASSERT_TRUE(RunUntil([&] { return m.IsRewardedVideoAdReady(); }));
    // The wait at the end is relative to this count: in the second Play of a test it is 1, and the
    // wait ends when finished reaches 2.
    const int before = finished;
    // Calling the SDK with the manager's own unit still brings the manager the reward event, but
    // with no type flagged for it.
    if (!s.type)
      ads->ShowRewardedAd("rew", std::nullopt, std::nullopt);
    else if (s.noArgument)
      m.ShowRewardedVideoAd();
    else
      m.ShowRewardedVideoAd(*s.type);
    ASSERT_TRUE(ads->Showing());
    // Closed before the engine runs another frame, so the countdown cannot reach its end and no
    // reward is raised. The type flagged by the manager stays pending.
    if (!s.watched) ads->CloseAd();
    ASSERT_TRUE(RunUntil([&] { return finished > before; }));
  }
  int finished = 0, loaded = 0;
  std::vector<RewardType> rewards;
};

class RewardWalkTest : public RewardedTest, public ::testing::WithParamInterface<RewardCase> {};

// Traced for the first case: ShopCoins is flagged and its video left, so nothing is granted.
// SkipLevel is flagged and watched, and the walk meets ShopCoins first and grants that. Other is
// flagged and watched, and SkipLevel is granted. Other is still pending when the case ends, which
// is why it is missing from the expected list.
TEST_P(RewardWalkTest, GrantsTheFirstFlaggedTypeInEntryOrder) {
  Listen();
  VorbelAdvertisingManager& m = MakeStarted();
  for (const Showing& s : GetParam().showings) Play(m, s);
  EXPECT_EQ(rewards, GetParam().rewards);
}

// In the case with all five types, five videos are left early and flag one type each. The next
// five unflagged videos each take one flag away, in entry order, and the sixth finds none left and
// falls back to ExtraCoins. The names become test names, so they must be unique and hold no spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Walks, RewardWalkTest,
    ::testing::Values(
        // ShopCoins comes before SkipLevel; SkipLevel stays flagged for the next reward.
        RewardCase{"ShopCoinsLeftThenSkipLevelWatched",
                   {{RewardType::ShopCoins, false}, {RewardType::SkipLevel, true}, {RewardType::Other, true}},
                   {RewardType::ShopCoins, RewardType::SkipLevel}},
        RewardCase{"NothingFlaggedGivesExtraCoins", {{std::nullopt, true}}, {RewardType::ExtraCoins}},
        RewardCase{"NoArgumentShowRewardsOther", {{RewardType::Other, true, true}}, {RewardType::Other}},
        RewardCase{"OtherAndExtraCoinsFlaggedTogether",
                   {{RewardType::Other, false}, {RewardType::ExtraCoins, true}, {std::nullopt, true}},
                   {RewardType::ExtraCoins, RewardType::Other}},
        // The entry order is not the enum's: ShopCoins comes second, before CustomizationDiscount.
        RewardCase{"AllFiveLeftThenGrantedInEntryOrder",
                   {{RewardType::Other, false},
                    {RewardType::SkipLevel, false},
                    {RewardType::CustomizationDiscount, false},
                    {RewardType::ShopCoins, false},
                    {RewardType::ExtraCoins, false},
                    {std::nullopt, true},
                    {std::nullopt, true},
                    {std::nullopt, true},
                    {std::nullopt, true},
                    {std::nullopt, true},
                    {std::nullopt, true}},
                   {RewardType::ExtraCoins, RewardType::ShopCoins, RewardType::CustomizationDiscount,
                    RewardType::SkipLevel, RewardType::Other, RewardType::ExtraCoins}},
        RewardCase{"EachTypeForItself",
                   {{RewardType::CustomizationDiscount, true}, {RewardType::SkipLevel, true}},
                   {RewardType::CustomizationDiscount, RewardType::SkipLevel}}),
    [](const auto& info) { return std::string(info.param.name); });

// Asked for while nothing is ready: no ad, and the type is not flagged for a later reward.
TEST_F(RewardedTest, ShowingWhileNothingIsReadyFlagsNothing) {
  // With a load of 3 seconds there is a stretch after the start in which the first video is still
  // on its way.
  Script(R"({"initializeSeconds": 0, "loadSeconds": 3, "countdownSeconds": 1, "headlessCloseSeconds": 1})");
  Listen();
  VorbelAdvertisingManager& m = MakeStarted();
  // Guards the premise: were a video ready by now, the call below would show it and the test would
  // prove nothing.
  ASSERT_FALSE(m.IsRewardedVideoAdReady());
  m.ShowRewardedVideoAd(RewardType::ShopCoins);
  EXPECT_EQ(Asked(Kind::ShowRewarded), 0u);
  // An unflagged video serves as the probe. Had the refused call flagged ShopCoins, the walk would
  // grant it here in place of ExtraCoins.
  Play(m, {std::nullopt, true});
  EXPECT_EQ(rewards, (std::vector<RewardType>{RewardType::ExtraCoins}));
}

TEST_F(RewardedTest, RewardWithNobodyListeningIsLoggedAndItsFlagCleared) {
  VorbelAdvertisingManager& m = MakeStarted();
  Log::ClearCapture();
  Play(m, {RewardType::ShopCoins, true});
  EXPECT_TRUE(
      LogHas("Rewarded video ad reward is not being granted to the player since no one is listening to the event"));
  // Subscribing only now means that the first reward had no receiver. The next video is unflagged,
  // so it would bring ShopCoins if that flag had survived.
  Listen();
  Play(m, {std::nullopt, true});
  EXPECT_EQ(rewards, (std::vector<RewardType>{RewardType::ExtraCoins})) << "ShopCoins was cleared with the loss";
}

// One load comes from the start and one follows each of the two showings, watched or left early,
// so 1 + 2 = 3. The number of requests is the same 3, so no load was asked for twice.
TEST_F(RewardedTest, EverySuccessfulLoadRaisesLoadedAlsoAfterEachShowing) {
  VorbelAdvertisingManager& m = MakeStarted();
  ASSERT_TRUE(RunUntil([&] { return loaded == 1; }));
  EXPECT_TRUE(m.InitializedAds().Rewarded);
  Play(m, {RewardType::Other, true});
  Play(m, {RewardType::Other, false});
  ASSERT_TRUE(RunUntil([&] { return loaded == 3; }));
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(Asked(Kind::LoadRewarded), 3u);
}

TEST_F(RewardedTest, EmptyUnitWarnsAndNothingLoadsOrShows) {
  VorbelAdvertisingManager& m = Make([](VorbelAdvertisingManager& m) { m.RewardedVideoAdUnitAndroid = ""; });
  RunUntilUp();
  Run(2);
  EXPECT_TRUE(LogHas("No Rewarded Video Ad Unit entered. Rewarded Video ads will not launch."));
  EXPECT_FALSE(m.InitializedAds().Rewarded);
  // With no unit there is never a ready video, so this call must end inside the manager without a
  // request to the SDK.
  m.ShowRewardedVideoAd(RewardType::ShopCoins);
  EXPECT_FALSE(m.IsRewardedVideoAdReady());
  EXPECT_EQ(Asked(Kind::LoadRewarded), 0u);
  EXPECT_EQ(Asked(Kind::ShowRewarded), 0u);
}

// A fake ad SDK that answers what the test says and counts the readiness questions.
class ReadyAds : public sdk::NullAds {
 public:
  // Two independent switches, so that a test can have the SDK claim a ready ad while it is not
  // initialized.
  bool initialized = false, ready = true;
  // Mutable because the readiness question that counts itself is a const method.
  mutable int readyAsked = 0;
  bool IsInitialized() const override { return initialized; }
  bool IsRewardedAdReady(const std::string&) const override {
    ++readyAsked;
    return ready;
  }
  void Initialize() override {}  // never reports itself up by itself
};

TEST_F(RewardedTest, NotReadyBeforeTheSdkIsInitializedEvenWithTheFlagSet) {
  auto fake = std::make_unique<ReadyAds>();
  // Taken before the move: the engine owns the fake afterwards and the local pointer is empty, but
  // the object stays where it is.
  ReadyAds& sdk = *fake;
  sdk::Ads::Use(*engine, std::move(fake));
  VorbelAdvertisingManager& m = Make([](VorbelAdvertisingManager& m) { m.RewardedVideoAdUnitAndroid = "rew"; });
  Run(1);
  // Called by hand because the fake never reports that it is up, which is what would otherwise
  // lead to this step.
  m.InitializeRewardedAds();  // the flag is set with the load request
  ASSERT_TRUE(m.InitializedAds().Rewarded);
  EXPECT_FALSE(m.IsRewardedVideoAdReady());
  EXPECT_EQ(sdk.readyAsked, 0) << "the SDK's own state is asked first, and alone";
  sdk.initialized = true;
  // Once the SDK is up the answer follows its readiness alone, true here and false after the
  // switch below.
  EXPECT_TRUE(m.IsRewardedVideoAdReady());
  sdk.ready = false;
  EXPECT_FALSE(m.IsRewardedVideoAdReady());
}

// --- banners ----------------------------------------------------------------------------------

TEST_F(RewardedTest, BannerIsCreatedAtTheBottomCentreInWhiteAndShown) {
  VorbelAdvertisingManager& m = MakeStarted();
  const auto created = ads->Requests(Kind::CreateBanner);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].adUnitId, "ban");
  EXPECT_EQ(created[0].position, sdk::BannerPosition::BottomCenter);
  const auto colour = ads->Requests(Kind::SetBannerBackgroundColor);
  ASSERT_EQ(colour.size(), 1u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(colour[0].color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(Asked(Kind::ShowBanner), 1u);
  EXPECT_TRUE(m.InitializedAds().Banner);
  m.HideBannerAd();
  m.ShowBannerAd();
  EXPECT_EQ(ads->Requests().back().kind, Kind::ShowBanner);
  EXPECT_EQ(Asked(Kind::HideBanner), 1u);
}

// An empty unit counts as given, unlike the absent one in the next test: the flag is set and only
// the warning is logged. Later show and hide calls reach the SDK with the empty unit.
TEST_F(RewardedTest, EmptyBannerUnitSetsTheFlagCreatesNothingAndStillPassesTheUnitOn) {
  VorbelAdvertisingManager& m = MakeStarted([](VorbelAdvertisingManager& m) { m.BannerAdUnitAndroid = ""; });
  EXPECT_TRUE(LogHas("Banner Ad Unit is empty, Banner ads will not display"));
  EXPECT_FALSE(LogHas("No Banner Ad Unit was entered for Android"));
  EXPECT_TRUE(m.InitializedAds().Banner);
  EXPECT_EQ(Asked(Kind::CreateBanner), 0u);
  m.ShowBannerAd();
  m.HideBannerAd();
  const auto requests = ads->Requests();
  // Must stop the test on failure, since size() - 2 would wrap around for a shorter list.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[requests.size() - 2].kind, Kind::ShowBanner);
  EXPECT_EQ(requests[requests.size() - 2].adUnitId, "");
  EXPECT_EQ(requests.back().kind, Kind::HideBanner);
  EXPECT_EQ(requests.back().adUnitId, "");
}

TEST_F(RewardedTest, AbsentBannerUnitIsAnErrorAndAWarning) {
  // The field is an optional, and reset leaves it without a value, which is a different state from
  // the empty string: the error line is added and the flag stays false.
  VorbelAdvertisingManager& m = MakeStarted([](VorbelAdvertisingManager& m) { m.BannerAdUnitAndroid.reset(); });
  EXPECT_TRUE(LogHas("No Banner Ad Unit was entered for Android"));
  EXPECT_TRUE(LogHas("Banner Ad Unit is empty, Banner ads will not display"));
  EXPECT_FALSE(m.InitializedAds().Banner);
}

TEST_F(RewardedTest, ShouldShowBannerAdsFalseStartsInterstitialsOnly) {
  VorbelAdvertisingManager& m = MakeStarted([](VorbelAdvertisingManager& m) {
    m.ShouldShowBannerAds = false;
    // Switched off so that the explicit InitializeAds call below is what starts the ads, and the
    // single interstitial load can be put down to it.
    m.initializeByDefault = false;
  });
  m.InitializeAds();
  Run(20);
  EXPECT_EQ(Asked(Kind::LoadInterstitial), 1u);
  EXPECT_EQ(Asked(Kind::CreateBanner), 0u);
  EXPECT_FALSE(m.InitializedAds().Banner);
  // ShouldShowBannerAds holds back the banner within InitializeAds only; a direct call creates it
  // all the same.
  m.InitializeBannerAds();  // game code may still start them
  EXPECT_EQ(Asked(Kind::CreateBanner), 1u);
}

}  // namespace
}  // namespace zem::test
