// The ad break on a small scene: the ad manager over the SDK stand-in (or an SDK that never
// answers), the break, and the hub's level-complete action sent by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ad_break.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/ads/ads_fixture.hpp"
#include "services/core/vorbel_session_manager.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

using app::AdBreak;
using Manager = VorbelSDK::VorbelAdvertisingManager;

// Says an interstitial is ready and never shows it or answers: a hold can only time out.
class SilentAds : public sdk::NullAds {
 public:
  bool IsInterstitialReady(const std::string&) const override { return true; }
  void ShowInterstitial(const std::string&, const std::optional<std::string>&,
                        const std::optional<std::string>&) override {
    ++shows;
  }
  int shows = 0;
};

class AdBreakTest : public AdsManagerTest {
 protected:
  AdBreak& MakeBreak(float holdLimit = 60) {
    auto& b = engine->CreateObject("Break").AddComponent<AdBreak>();
    b.holdLimitSeconds = holdLimit;
    return b;
  }
  // A level won and left: the panel's next button, after the level controller's OnNext.
  static void LeaveWonLevel(AdBreak& b) {
    Zem_State::DoAction("main", "start_win");
    b.AfterNext();
  }
  static void Paced() { Manager::timeSinceLastInterstitialAd = 100.0f; }
  float TimeScale() const { return engine->clock().timeScale; }

  // A full-screen button of the game's own canvas, counting its clicks.
  int& GameButton() {
    Object& canvas = engine->CreateObject("Canvas");
    canvas.SetLayer(kUiLayer);
    canvas.AddComponent<Canvas>();
    Object& o = engine->CreateObject("Button", &canvas);
    o.SetLayer(kUiLayer);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = {0, 0};
    rt.anchorMax = {1, 1};
    o.AddComponent<Image>();
    o.AddComponent<Button>().onClick.AddListener([this] { ++clicks; });
    return clicks;
  }
  void Tap() {
    Input::Of(*engine).InjectTouchDown(0, {100, 100});
    Run(2);
    Input::Of(*engine).InjectTouchUp(0);
    Run(2);
  }
  int clicks = 0;
};

struct HoldCase {
  const char* name;
  std::function<void(Manager&)> configure;  // before the manager starts
  bool twice;                               // interstitials started twice ("adsoskin")
  bool held;                                // play waits after the ask
  std::size_t shows;                        // show requests that reach the SDK
  int finished;                             // InterstitialAdFinished raised in all
  const char* line;                         // a log line the ask leaves ("" = none)
};

class AdBreakHoldTest : public AdBreakTest, public ::testing::WithParamInterface<HoldCase> {};

// Only an ask the manager promises an end for holds play, and the first end lets it go on.
TEST_P(AdBreakHoldTest, PlayWaitsOnlyForAnInterstitialThatWillEnd) {
  const HoldCase& c = GetParam();
  Manager& m = MakeStarted(c.configure);
  if (c.twice) {
    m.InitializeAds();
    m.InitializeAds();
  }
  Run(4);  // loads answered
  AdBreak& b = MakeBreak();
  Run(1);
  int finished = 0;
  Manager::InterstitialAdFinished.Subscribe([&] { ++finished; });
  Paced();
  LeaveWonLevel(b);
  EXPECT_EQ(b.asked(), 1);
  EXPECT_EQ(b.holding(), c.held);
  EXPECT_EQ(TimeScale(), c.held ? 0.0f : 1.0f);
  EXPECT_EQ(Asked(Kind::ShowInterstitial), c.shows);
  if (*c.line) {
    EXPECT_EQ(CapturedLinesWith(c.line), 1) << c.line;
  }

  ASSERT_TRUE(RunUntil([&] { return !b.holding(); }, 40)) << "the close (after 1 s) ends the hold";
  EXPECT_EQ(TimeScale(), 1.0f);
  Run(8);
  EXPECT_EQ(finished, c.finished);
  EXPECT_EQ(CapturedLinesWith("play goes on"), c.held ? 1 : 0) << "a second finished event ends nothing";
  EXPECT_EQ(b.timedOut(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdBreakHoldTest,
    ::testing::Values(HoldCase{"Loaded", {}, false, true, 1, 1, "ad break: play waits for the interstitial"},
                      HoldCase{"StartedTwice", [](Manager& m) { m.initializeByDefault = false; }, true, true, 1, 2, ""},
                      HoldCase{"NothingLoaded", [](Manager& m) { m.InterstitialAdUnitAndroid = ""; }, false, false, 0,
                               1, "The ad SDK's interstitial ads are not yet ready"},
                      HoldCase{"NeverStarted", [](Manager& m) { m.initializeByDefault = false; }, false, false, 0, 0,
                               "interstitials were not started, nothing waits"}),
    [](const auto& info) { return std::string(info.param.name); });

// The level-complete panel once, and the pacing clock at the interval: anything less asks
// for nothing.
TEST_F(AdBreakTest, AsksOnlyWhenALevelWasLeftAndTheIntervalHasPassed) {
  MakeStarted();
  Run(4);
  AdBreak& b = MakeBreak();
  Run(1);
  Manager::timeSinceLastInterstitialAd = 100.0f;
  b.AfterNext();
  EXPECT_EQ(b.asked(), 0) << "a stage panel's next button";

  Manager::timeSinceLastInterstitialAd = 29.9f;
  LeaveWonLevel(b);
  EXPECT_EQ(b.asked(), 0) << "before the interval";
  Manager::timeSinceLastInterstitialAd = 30.0f;
  b.AfterNext();
  EXPECT_EQ(b.asked(), 0) << "the level left before the interval does not ask later";

  LeaveWonLevel(b);
  EXPECT_EQ(b.asked(), 1);
  EXPECT_EQ(Asked(Kind::ShowInterstitial), 1u);
}

// A new player plays the first two levels of the first session without an interstitial,
// however long they took; a later session, or one nobody counted, is paced from its first level.
TEST_F(AdBreakTest, TheFirstSessionsFirstTwoLevelsGoWithoutAnInterstitial) {
  struct Case {
    std::optional<int> session;  // the stored "VSM_SessionCount"; nullopt: none
    std::vector<int> asked;      // the break's asks after levels 1, 2, 3, 4
  };
  const Case cases[] = {
      {1, {0, 0, 1, 2}},
      {2, {1, 2, 3, 4}},
      {7, {1, 2, 3, 4}},
      {std::nullopt, {1, 2, 3, 4}},
  };
  // Nothing loads, so each ask ends inside the call and the next level may ask again.
  MakeStarted([](Manager& m) { m.InterstitialAdUnitAndroid = ""; });
  Run(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session ? "session " + std::to_string(*c.session) : "no session count");
    KeyValueStore& store = KeyValueStore::Default();
    store.Delete(VorbelSDK::VorbelSessionManager::SessionCountKey);
    if (c.session) store.SetInt(VorbelSDK::VorbelSessionManager::SessionCountKey, *c.session);
    AdBreak& b = MakeBreak();
    Run(1);
    std::vector<int> asked;
    for (std::size_t level = 0; level < c.asked.size(); ++level) {
      Paced();
      LeaveWonLevel(b);
      asked.push_back(b.asked());
    }
    EXPECT_EQ(asked, c.asked);
    b.object().Destroy();
    Run(1);
  }
}

// "minAdsTime" of the remote configuration sets the interval; anything but a number of seconds
// >= 0 leaves the default, with one warning per value.
TEST_F(AdBreakTest, TheIntervalComesFromTheRemoteConfiguration) {
  sdk::DesktopAnalytics* analytics = &sdk::Analytics::UseStandIn(*engine);
  ASSERT_NE(analytics, nullptr);
  AdBreak& b = MakeBreak();
  EXPECT_FLOAT_EQ(b.PacingInterval(), 30) << "no configuration yet";
  struct Case {
    const char* value;  // nullptr: the key is absent
    float interval;
    bool warns;
  };
  const Case cases[] = {
      {"12", 12, false}, {" 7.5 ", 7.5f, false}, {"0", 0, false},   {nullptr, 30, false},
      {"-1", 30, true},  {"abc", 30, true},      {"12s", 30, true}, {"nan", 30, true},
      {"inf", 30, true}, {"1e40", 30, true},     {"", 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    nlohmann::json doc = {{"ads", "ads"}};
    if (c.value) doc["minAdsTime"] = c.value;
    ASSERT_TRUE(analytics->SetRemoteConfigContent(doc.dump()));
    Log::ClearCapture();
    EXPECT_FLOAT_EQ(b.PacingInterval(), c.interval);
    EXPECT_FLOAT_EQ(float(Manager::minTimeBetweenInterstitialAds.get()), c.interval) << "the manager's flag agrees";
    EXPECT_EQ(CapturedLinesWith("is not a number of seconds >= 0"), c.warns ? 1 : 0);
    b.PacingInterval();
    EXPECT_EQ(CapturedLinesWith("is not a number of seconds >= 0"), c.warns ? 1 : 0) << "once per value";
  }
}

// An SDK that never answers: the hold ends after its limit, with a warning. Meanwhile the
// break's cover takes every press, so the game's own button under it gets none.
TEST_F(AdBreakTest, AHoldNobodyEndsTimesOutAndTakesPressesMeanwhile) {
  auto silent = std::make_unique<SilentAds>();
  SilentAds& sdk = *silent;
  sdk::Ads::Use(*engine, std::move(silent));
  ads = nullptr;
  Make([](Manager& m) {
    m.InterstitialAdUnitAndroid = "int";
    m.initializeByDefault = true;
  });
  Run(4);
  int& clicks = GameButton();
  AdBreak& b = MakeBreak(2);
  Run(1);
  Tap();
  ASSERT_EQ(clicks, 1) << "the game's button works before the break";

  Paced();
  LeaveWonLevel(b);
  EXPECT_EQ(sdk.shows, 1);
  ASSERT_TRUE(b.holding());
  Tap();
  EXPECT_EQ(clicks, 1) << "the cover took the press";
  engine->SetTimeScale(1);  // something else lets time run: the hold keeps it stopped
  Run(1);
  EXPECT_EQ(TimeScale(), 0.0f);

  ASSERT_TRUE(RunUntil([&] { return !b.holding(); }, 40));
  EXPECT_EQ(b.timedOut(), 1);
  EXPECT_EQ(CapturedLinesWith("ad break: no end of the interstitial after 2.0 s"), 1);
  EXPECT_EQ(TimeScale(), 1.0f);
  Tap();
  EXPECT_EQ(clicks, 2) << "the game's button works again";
}

// A scene without an ad manager: the pacing clock never runs, and even when it says the
// interval has passed nothing waits.
TEST_F(AdBreakTest, NothingWaitsWithoutAnAdManager) {
  AdBreak& b = MakeBreak();
  Run(1);
  Paced();
  LeaveWonLevel(b);
  EXPECT_FALSE(b.holding());
  EXPECT_EQ(b.asked(), 0);
  EXPECT_EQ(TimeScale(), 1.0f);
  EXPECT_EQ(Asked(Kind::ShowInterstitial), 0u);
}

// A break switched off while it holds lets play go on at once, at the time scale from before.
TEST_F(AdBreakTest, DisablingTheBreakEndsItsHold) {
  MakeStarted();
  Run(4);
  AdBreak& b = MakeBreak();
  Run(1);
  engine->SetTimeScale(0.5f);
  Paced();
  LeaveWonLevel(b);
  ASSERT_TRUE(b.holding());
  b.object().SetActive(false);
  EXPECT_FALSE(b.holding());
  EXPECT_EQ(TimeScale(), 0.5f);
  EXPECT_EQ(CapturedLinesWith("the ad break was switched off"), 1);
}

// The hold's limit in the scene must be a positive number of seconds.
TEST_F(AdBreakTest, TheSceneRefusesAHoldLimitThatIsNotPositive) {
  app::RegisterAppTypes(data::Registry::Global());
  struct Case {
    const char* value;
    bool ok;
  };
  for (const Case& c : {Case{"2.5", true}, Case{"0", false}, Case{"-3", false}, Case{"\"60\"", false}}) {
    SCOPED_TRACE(c.value);
    Engine e;
    const std::string text = std::string(R"({"name": "S", "objects": [{"name": "Break", "components": [)") +
                             R"({"type": "AdBreak", "holdLimitSeconds": )" + c.value + "}]}]}";
    const data::LoadResult r = data::LoadSceneText(e, text, "break.json");
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
      EXPECT_NE(r.error.find("break.json: Break: AdBreak.holdLimitSeconds: expected"), std::string::npos) << r.error;
    }
  }
}

}  // namespace
}  // namespace zem::test
