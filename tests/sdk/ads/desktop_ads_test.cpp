// The ad SDK stand-in: what its script makes it answer, when the answers arrive (real time,
// at the start of a frame), and what a player sees and presses.
#include "sdk/ads/desktop_ads.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

using sdk::AdError;
using sdk::AdErrorCode;
using sdk::AdInfo;
using sdk::AdReward;
using sdk::DesktopAds;

// Every notification of the stand-in as one line, with the real time it arrived at.
struct Heard {
  // lines and at grow together, one entry per notification. Tests often clear lines alone, so
  // after that only the last entries of the two still belong to each other.
  std::vector<std::string> lines;
  std::vector<double> at;
  // Filled only by the revenuePaid handlers, so its indices do not follow those of lines. Nothing
  // in the fixture clears it, and infos.at(0) is the first paid impression of the whole test.
  std::vector<AdInfo> infos;

  // The time is the unscaled clock of the current engine, which still advances when a test sets
  // the time scale to 0. The info is copied, so the pointer need only be valid during the call.
  void Note(const std::string& line, const AdInfo* info = nullptr) {
    lines.push_back(line);
    at.push_back(Engine::Current().clock().unscaledTime);
    if (info) infos.push_back(*info);
  }
  // Every handler captures this, so the object has to stay at the same address once it listens,
  // and must still exist whenever a notification is delivered.
  void Listen(sdk::AdsSdk& ads) {
    ads.SdkInitialized().Subscribe([this](const sdk::SdkConfiguration& c) {
      Note(std::string("initialized ") + sdk::ConsentDialogStateName(c.consentDialogState) + " " + c.countryCode);
    });
    Fullscreen("interstitial", ads.InterstitialEvents());
    Fullscreen("rewarded", ads.RewardedEvents());
    // Only rewarded ads have this event, so it is subscribed here and not in Fullscreen. An amount
    // of 7 labelled gems for unit r becomes "rewarded reward r 7 gems".
    ads.RewardedEvents().receivedReward.Subscribe([this](const std::string& u, const AdReward& r, const AdInfo&) {
      Note("rewarded reward " + u + " " + std::to_string(r.amount) + " " + r.label);
    });
    sdk::ViewAdEvents& b = ads.BannerEvents();
    b.loaded.Subscribe([this](const std::string& u, const AdInfo&) { Note("banner loaded " + u); });
    b.loadFailed.Subscribe([this](const std::string& u, const AdError& e) {
      Note("banner loadFailed " + u + " " + sdk::AdErrorCodeName(e.code));
    });
    b.clicked.Subscribe([this](const std::string& u, const AdInfo&) { Note("banner clicked " + u); });
    b.revenuePaid.Subscribe([this](const std::string& u, const AdInfo& i) { Note("banner revenuePaid " + u, &i); });
  }
  // kind is captured by value because the callers pass literals: the temporary string behind the
  // reference is gone when this call returns, while the handlers run much later.
  void Fullscreen(const std::string& kind, sdk::FullscreenAdEvents& ev) {
    ev.loaded.Subscribe([this, kind](const std::string& u, const AdInfo&) { Note(kind + " loaded " + u); });
    // A failed full-screen load also records its info text, which a banner's line leaves out.
    // Expected strings for the two therefore differ in form.
    ev.loadFailed.Subscribe([this, kind](const std::string& u, const AdError& e) {
      Note(kind + " loadFailed " + u + " " + sdk::AdErrorCodeName(e.code) + " " + e.adLoadFailureInfo);
    });
    ev.displayed.Subscribe([this, kind](const std::string& u, const AdInfo&) { Note(kind + " displayed " + u); });
    ev.displayFailed.Subscribe([this, kind](const std::string& u, const AdError& e, const AdInfo&) {
      Note(kind + " displayFailed " + u + " " + sdk::AdErrorCodeName(e.code));
    });
    ev.clicked.Subscribe([this, kind](const std::string& u, const AdInfo&) { Note(kind + " clicked " + u); });
    ev.hidden.Subscribe([this, kind](const std::string& u, const AdInfo&) { Note(kind + " hidden " + u); });
    ev.revenuePaid.Subscribe(
        [this, kind](const std::string& u, const AdInfo& i) { Note(kind + " revenuePaid " + u, &i); });
  }
  // Matches a whole line, not a part of it: for a failed load the error name and the info text
  // must be given too.
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class AdsStandInTest : public SceneTest {
 protected:
  // The base goes first because it provides the engine used here. Listening starts before any test
  // calls Initialize, so the "initialized" line can be heard as well.
  void SetUp() override {
    SceneTest::SetUp();
    ads = &sdk::Ads::UseStandIn(*engine);
    ASSERT_NE(ads, nullptr);
    heard.Listen(*ads);
  }
  // A fatal assertion in a helper leaves only that helper. After a script that does not parse, the
  // test body would go on with the script set before, and the parse error is in the failure
  // message.
  void Script(const std::string& json) {
    std::string error;
    auto script = sdk::AdScript::FromJson(json, &error);
    ASSERT_TRUE(script) << error;
    ads->SetScript(*script);
  }
  // Initializes and runs until the SDK is up.
  void Up() {
    // Tests that need another script or windowed mode set it before calling this. The limit of 600
    // frames is ten seconds at 60 frames a second, so initializeSeconds has to stay below that.
    ads->SetSdkKey(std::string(86, 'k'));
    ads->Initialize();
    ASSERT_TRUE(engine->RunUntil([&] { return ads->IsInitialized(); }, 600));
    // Drops the "initialized" line and whatever came before it, so that tests can compare the
    // complete list of what follows.
    heard.lines.clear();
    heard.at.clear();
  }
  // Loads one rewarded (or interstitial) ad and runs until it is there.
  void Loaded(bool rewarded, const std::string& unit) {
    // The flag selects both the request and the readiness check, which must agree. If an ad of
    // that kind is already waiting for the unit, the run can end before the new request is
    // answered.
    rewarded ? ads->LoadRewardedAd(unit) : ads->LoadInterstitial(unit);
    ASSERT_TRUE(engine->RunUntil(
        [&] { return rewarded ? ads->IsRewardedAdReady(unit) : ads->IsInterstitialReady(unit); }, 600));
  }
  // Presses and releases at the centre of an object's rect, as a finger would.
  void Press(Object* o) {
    // Stops here when the object is missing, before its rect is read. Objects that are inactive
    // can still be passed, as the early press on the close button does.
    ASSERT_NE(o, nullptr);
    const Vec2 p = o->GetComponent<RectTransform>()->ScreenRect().center();
    // Touch down and touch up need a frame between them for the UI to see a press and then a
    // release of the same finger. The two frames afterwards let the click and its notification get
    // through, so one press costs three frames in all.
    Input::Of(*engine).InjectTouchDown(0, p);
    Step();
    Input::Of(*engine).InjectTouchUp(0);
    Step(2);
  }

  DesktopAds* ads = nullptr;
  Heard heard;
};

TEST_F(AdsStandInTest, InitializesAfterItsDelayOnTheRealClockWithTheScriptedConsent) {
  Script(R"({"initializeSeconds": 1, "consentDialogState": "applies", "countryCode": "DE"})");
  engine->SetTimeScale(0);  // the game's clock stopped: the SDK starts all the same
  ads->Initialize();
  EXPECT_TRUE(heard.lines.empty()) << "nothing is delivered inside the call";
  // At 60 frames a second 59 frames are 0.983 s, just short of the scripted second; the two frames
  // further down make it 61, or 1.017 s.
  Step(59);
  EXPECT_FALSE(ads->IsInitialized());
  EXPECT_FALSE(ads->Configuration());
  Step(2);
  ASSERT_EQ(heard.lines, (std::vector<std::string>{"initialized applies DE"}));
  EXPECT_TRUE(ads->IsInitialized());
  EXPECT_EQ(ads->Configuration()->consentDialogState, sdk::ConsentDialogState::Applies);

  // Asked again once up, it says so again; asked while starting, it does not.
  ads->Initialize();
  Step();
  // One line more than before: the repeated Initialize reports once, without waiting for another
  // start delay to be configured.
  EXPECT_EQ(heard.lines.size(), 2u);
}

TEST_F(AdsStandInTest, EachLoadRequestGetsTheNextScriptedAnswerAndTheLastOneRepeats) {
  // loadSeconds is the latency of every answer that gives no "seconds" of its own. The list
  // belongs to the format, not to a unit, so the request for "early" takes the first "fill" and
  // the requests for "u" begin at "fail".
  Script(R"({"loadSeconds": 0.5, "initializeSeconds": 0,
             "interstitial": {"loads": ["fill", "fail",
                                        {"fill": false, "seconds": 2, "error": "NetworkTimeout", "info": "slow"},
                                        "fill"]}})");
  ads->LoadInterstitial("early");  // before Initialize: it waits for the SDK
  Step(10);
  EXPECT_TRUE(heard.lines.empty());
  ads->Initialize();
  Step(2);
  ASSERT_FALSE(heard.lines.empty());
  EXPECT_EQ(heard.lines[0], "initialized does_not_apply US");
  Step(40);
  EXPECT_TRUE(heard.Has("interstitial loaded early"));
  EXPECT_TRUE(ads->IsInterstitialReady("early"));

  heard.lines.clear();
  // These four take "fail", the slow timeout, "fill", and then "fill" again because the list has
  // ended. With equal latency the answers come in the order of the requests; the timeout, though
  // asked for second, comes last.
  for (int i = 0; i < 4; ++i) ads->LoadInterstitial("u");
  Step(40);  // 0.67 s: the half-second answers are in, the two-second one is not
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"interstitial loadFailed u NoFill the test network had no ad "
                                                   "for this request",
                                                   "interstitial loaded u", "interstitial loaded u"}));
  // Now 140 frames, or 2.33 s, have passed since the four requests, which is beyond the two
  // seconds of the timeout.
  Step(100);
  EXPECT_EQ(heard.lines.back(), "interstitial loadFailed u NetworkTimeout slow");
  // One for "early" and four for "u": requests are recorded whether they came before Initialize,
  // were filled or failed.
  EXPECT_EQ(ads->Requests(DesktopAds::Request::Kind::LoadInterstitial).size(), 5u);
}

TEST_F(AdsStandInTest, AnswerWithoutLatencyArrivesAtTheNextFrameNotInsideTheRequest) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0})");
  Up();
  ads->LoadRewardedAd("r");
  // Even with zero latency the handlers run after LoadRewardedAd has returned, so a caller can
  // finish its own bookkeeping first.
  EXPECT_TRUE(heard.lines.empty());
  Step();
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"rewarded loaded r"}));
}

// A shown rewarded ad in the window: the player sees the test ad with a countdown, and a close
// button once the countdown has ended; the reward comes at the end, then the close.
TEST_F(AdsStandInTest, WindowedRewardedAdCountsDownGrantsItsRewardAndClosesByItsButton) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 3,
             "reward": {"label": "gems", "amount": 7}, "rewarded": {"revenue": 0.02}})");
  // Windowed mode changes how the ad ends: no timer closes it, and the player has to press the
  // button. The headless tests below depend on the opposite.
  ads->SetWindowed(true);
  Up();
  Loaded(true, "r");
  heard.lines.clear();
  ads->ShowRewardedAd("r", "shop", std::nullopt);
  // The ad's objects exist as soon as the show call returns, although its notifications wait for
  // the next frame.
  Object* ad = ads->FullscreenAdObject();
  ASSERT_NE(ad, nullptr);
  ASSERT_NE(ad->GetComponent<Canvas>(), nullptr);
  Text* countdown = ad->Find("Countdown")->GetComponent<Text>();
  Button* close = ad->Find("Close")->GetComponent<Button>();
  EXPECT_EQ(ad->Find("Card/Title")->GetComponent<Text>()->text, "TEST AD");
  EXPECT_EQ(ad->Find("Card/Format")->GetComponent<Text>()->text, "Rewarded video");
  // The remaining time is rounded up to whole seconds: 3 s at the start, and after 70 frames 3 -
  // 1.17 = 1.83 s, shown as 2.
  EXPECT_EQ(countdown->text, "Reward in 3 s");
  EXPECT_FALSE(close->interactable);
  EXPECT_FALSE(close->object().activeInHierarchy()) << "no close button to press before the end";
  EXPECT_EQ(ads->Showing()->placement, "shop");
  Step(70);  // 1.17 s
  EXPECT_EQ(countdown->text, "Reward in 2 s");
  Press(ad->Find("Close"));  // too early: nothing happens
  EXPECT_TRUE(ads->Showing());
  // The revenue is reported with the display and does not wait for the countdown. The exact list
  // also proves that the early press gave neither a reward nor a close.
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"rewarded displayed r", "rewarded revenuePaid r"}));

  // 70 frames, three for the press and these 120 make 193, or 3.22 s.
  Step(120);  // past 3 s
  EXPECT_EQ(heard.lines.back(), "rewarded reward r 7 gems");
  EXPECT_EQ(countdown->text, "Reward earned: 7 gems");
  EXPECT_TRUE(close->interactable);
  EXPECT_TRUE(close->object().activeInHierarchy());
  Step(600);
  EXPECT_TRUE(ads->Showing()) << "in the window only the player closes it";
  Press(ad->Find("Close"));
  EXPECT_FALSE(ads->Showing());
  EXPECT_EQ(heard.lines.back(), "rewarded hidden r");
  EXPECT_FALSE(ads->IsRewardedAdReady("r")) << "a shown ad is used up";
  EXPECT_EQ(heard.infos.at(0).revenue, 0.02);
  EXPECT_EQ(heard.infos.at(0).format, "rewarded");
}

struct HeadlessCase {
  const char* name;
  // Both are seconds on the real clock: how long until the reward is earned, and how long until
  // the ad closes by itself.
  float countdown, close;
  bool rewarded;
  // GoogleTest finds this by argument-dependent lookup and prints the case by name in its
  // messages, where it would otherwise dump the bytes of the struct.
  friend void PrintTo(const HeadlessCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface is used because the fixture already derives from testing::Test; TestWithParam
// would bring in a second Test base.
class HeadlessCloseTest : public AdsStandInTest, public ::testing::WithParamInterface<HeadlessCase> {};

// Headless the ad closes itself after its time on the real clock, also with the game's clock
// stopped; it earns the reward only when its countdown ended by then.
TEST_P(HeadlessCloseTest, ClosesItselfOnTheRealClock) {
  const HeadlessCase& c = GetParam();
  // std::to_string writes a float as, for example, 2.000000, which is a valid JSON number.
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": )" + std::to_string(c.countdown) +
         R"(, "headlessCloseSeconds": )" + std::to_string(c.close) + "}");
  Up();
  Loaded(true, "r");
  engine->SetTimeScale(0);
  heard.lines.clear();
  ads->ShowRewardedAd("r", std::nullopt, std::nullopt);
  const double shown = engine->clock().unscaledTime;
  ASSERT_TRUE(engine->RunUntil([&] { return heard.Has("rewarded hidden r"); }, 1000));
  // Notifications arrive on frame boundaries, so the measured time may be off by a few frames; the
  // tolerance is two and a half of them, about 0.042 s.
  EXPECT_NEAR(heard.at.back() - shown, c.close, 2.5 / 60);
  // The script names no reward, so the default of 10 coins is expected. With equal times of 2 s
  // the reward is still given; with a countdown of 4 s and a close after 1 s it is not.
  EXPECT_EQ(heard.Has("rewarded reward r 10 coins"), c.rewarded);
  EXPECT_EQ(heard.lines.back(), "rewarded hidden r") << "the reward, when there is one, comes before the close";
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Times, HeadlessCloseTest,
                         ::testing::Values(HeadlessCase{"WatchedToTheEnd", 2, 2, true},
                                           HeadlessCase{"ClosedAfterTheEnd", 1, 3, true},
                                           HeadlessCase{"LeftBeforeTheEnd", 4, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdsStandInTest, RewardsFollowTheScriptPerShowing) {
  // Each showing takes the next entry of the list, null meaning no reward. The last entry repeats,
  // which is why the third showing earns nothing either.
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "countdownSeconds": 0, "headlessCloseSeconds": 0,
             "reward": [{"label": "coins", "amount": 5}, null]})");
  Up();
  std::vector<std::string> rewards;
  ads->RewardedEvents().receivedReward.Subscribe(
      [&](const std::string&, const AdReward& r, const AdInfo&) { rewards.push_back(r.label); });
  for (int i = 0; i < 3; ++i) {
    Loaded(true, "r");
    ads->ShowRewardedAd("r", std::nullopt, std::nullopt);
    // With countdown and closing time both zero, a few frames are enough for the ad to leave the
    // screen before the next one is shown.
    Step(3);
  }
  EXPECT_EQ(rewards, (std::vector<std::string>{"coins"})) << "the second showing earns nothing, and so does the third";
}

TEST_F(AdsStandInTest, ShowingWhatCannotBeShownReportsDisplayFailed) {
  // The ten seconds keep the first interstitial on screen until CloseAd is called, so the rewarded
  // showing in between meets an occupied screen.
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "headlessCloseSeconds": 10,
             "interstitial": {"displays": ["show", {"show": false, "error": "AdDisplayFailed", "info": "broken"}]}})");
  ads->ShowInterstitial("i", std::nullopt, std::nullopt);  // before the SDK is up
  Step();
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"interstitial displayFailed i FullscreenAdNotReady"}));
  Up();
  // A showing refused because nothing is loaded takes no entry from "displays". That leaves "show"
  // for the first real interstitial and the scripted failure for the second.
  ads->ShowInterstitial("i", std::nullopt, std::nullopt);  // nothing loaded
  ads->LoadInterstitial("i");
  // Loaded ads are kept per unit and add up: two loads allow two showings without another request.
  ads->LoadInterstitial("i");
  ads->LoadRewardedAd("r");
  Step();
  ads->ShowInterstitial("i", std::nullopt, std::nullopt);  // shown: one of the two is used
  ads->ShowRewardedAd("i", std::nullopt, std::nullopt);    // no rewarded ad for that unit
  ads->ShowRewardedAd("r", std::nullopt, std::nullopt);    // a full-screen ad is on screen
  // Frees the screen at once, although "hidden" is delivered with the next frame; the showing
  // right after it is thus not refused as already showing.
  ads->CloseAd();
  ads->ShowInterstitial("i", std::nullopt, std::nullopt);  // the script's second showing fails
  Step();
  // The notifications of one frame keep the order of the calls that caused them. This script gives
  // no revenue, and no revenuePaid line follows the display.
  EXPECT_EQ(heard.lines,
            (std::vector<std::string>{"interstitial displayFailed i FullscreenAdNotReady", "interstitial loaded i",
                                      "interstitial loaded i", "rewarded loaded r", "interstitial displayed i",
                                      "rewarded displayFailed i FullscreenAdNotReady",
                                      "rewarded displayFailed r FullscreenAdAlreadyShowing", "interstitial hidden i",
                                      "interstitial displayFailed i AdDisplayFailed"}));
  EXPECT_EQ(ads->FullscreenAdObject(), nullptr);
  // Both loaded ads are gone: one was shown, and the failed display used up the other.
  EXPECT_FALSE(ads->IsInterstitialReady("i"));
  EXPECT_TRUE(ads->IsRewardedAdReady("r")) << "a showing refused for another ad on screen uses nothing up";
}

TEST_F(AdsStandInTest, PressingTheAdReportsAClick) {
  // The long closing time keeps the ad on screen through the press and for the check after it,
  // since a click does not close the ad.
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "headlessCloseSeconds": 100})");
  Up();
  Loaded(false, "i");
  ads->ShowInterstitial("i", std::nullopt, std::nullopt);
  Press(ads->FullscreenAdObject()->Find("Card"));
  EXPECT_TRUE(heard.Has("interstitial clicked i"));
  EXPECT_EQ(ads->FullscreenAdObject()->Find("Card/Format")->GetComponent<Text>()->text, "Interstitial");
}

// The banner is a strip across the bottom of the screen in its background colour, shown once
// it loaded and while it is not hidden; each time it comes on screen it earns its revenue.
TEST_F(AdsStandInTest, BannerIsAStripAtTheBottomInItsColourShownAndHidden) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 1, "bannerHeight": 150,
             "banner": {"revenue": 0.001}})");
  Up();
  ads->CreateBanner("b", sdk::BannerPosition::BottomCenter);
  ads->SetBannerBackgroundColor("b", Color{1, 0, 0, 1});
  ads->ShowBanner("b");
  // ShowBanner before the load has finished is remembered: after 70 frames, 1.17 s against a
  // latency of 1 s, the banner appears without being asked again.
  EXPECT_EQ(ads->BannerObject("b"), nullptr) << "nothing to see before it loaded";
  Step(70);
  Object* banner = ads->BannerObject("b");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->activeInHierarchy());
  Object* strip = banner->Find("Strip");
  const Rect2 r = strip->GetComponent<RectTransform>()->ScreenRect();
  EXPECT_NEAR(r.min.y, 0, 0.5);
  // bannerHeight is measured against a screen 1920 high and scales with the real one: 150 on a
  // screen 960 high gives 75 pixels. Screen y counts upwards from the bottom edge, hence the
  // minimum of 0.
  EXPECT_NEAR(r.max.y, 150 * float(engine->screen.height) / 1920, 0.5);
  EXPECT_NEAR(r.min.x, 0, 0.5);
  EXPECT_NEAR(r.max.x, float(engine->screen.width), 0.5);
  EXPECT_EQ(strip->GetComponent<Image>()->color, (Color{1, 0, 0, 1}));

  // Hiding only deactivates the object and takes effect inside the call. The pointer stays usable,
  // and showing the banner again needs no new load.
  ads->HideBanner("b");
  EXPECT_FALSE(banner->activeInHierarchy());
  ads->ShowBanner("b");
  EXPECT_TRUE(banner->activeInHierarchy());
  Step();
  // Once when it first appeared after loading and once when it was shown again. The frame before
  // this check is needed to deliver the second.
  EXPECT_EQ(std::count(heard.lines.begin(), heard.lines.end(), "banner revenuePaid b"), 2);
  Press(strip);
  EXPECT_TRUE(heard.Has("banner clicked b"));

  // A unit that has no banner: a warning, and nothing.
  Log::ClearCapture();
  ads->ShowBanner("");
  EXPECT_TRUE(LogHas("ads: show: no banner was created for unit \"\"; nothing is done"));
}

TEST_F(AdsStandInTest, ImpressionsWithRevenueReachAnalyticsWhileItListens) {
  Script(R"({"initializeSeconds": 0, "loadSeconds": 0, "headlessCloseSeconds": 0,
             "interstitial": {"revenue": 0.5}, "rewarded": {"revenue": 0}})");
  Up();
  // Listening must begin before the ads are shown, as the impressions are passed on when they are
  // paid.
  sdk::Analytics::UseStandIn(*engine).StartAdImpressionListening();
  Loaded(false, "i");
  ads->ShowInterstitial("i", std::nullopt, std::nullopt);
  Loaded(true, "r");
  ads->ShowRewardedAd("r", std::nullopt, std::nullopt);
  Step(3);
  const auto events = sdk::Analytics::StandIn(*engine)->Events();
  // Zero revenue means no revenuePaid notification at all, so analytics has nothing to pass on for
  // the rewarded ad. Only the 0.5 of the interstitial arrives.
  ASSERT_EQ(events.size(), 1u) << "the rewarded ad earned nothing and is not reported";
  EXPECT_EQ(events[0].impression.adUnit, "i");
  EXPECT_EQ(events[0].impression.format, "interstitial");
  EXPECT_EQ(events[0].impression.revenue, 0.5);
  EXPECT_FALSE(heard.Has("rewarded revenuePaid r"));
}

TEST_F(AdsStandInTest, MediationDebuggerLogsWhatItWouldShowButNotTheKey) {
  Script(R"({"initializeSeconds": 0})");
  // 7 characters of prefix and 79 more make the 86 that the log line reports. The recognisable
  // prefix lets the last check notice if the key itself were printed.
  ads->SetSdkKey("secret-" + std::string(79, 'x'));
  ads->Initialize();
  Step(2);
  Log::ClearCapture();
  ads->ShowMediationDebugger();
  const auto lines = Log::CapturedTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ads: mediation debugger"), std::string::npos);
  EXPECT_NE(lines[0].find("SDK initialized, SDK key given (86 characters)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
}

// Parsing a script needs no engine, so this is a plain test without the fixture.
TEST(AdScript, BadScriptsNameTheirKey) {
  struct Case {
    const char* json;
    const char* says;
  };
  // Each expected text is searched for as a part of the message. The path before the colon leads
  // to the offending value, with a list index where there is one, as in rewarded.loads[0].error.
  const Case cases[] = {
      {"{ not json", "ad script: not valid JSON"},
      {"[1]", "expected an object, found array"},
      {R"({"latency": 1})", "latency: unknown key"},
      {R"({"loadSeconds": -1})", "loadSeconds: expected a number of seconds"},
      {R"({"interstitial": {"loads": ["maybe"]}})", "interstitial.loads[0]: expected \"fill\" or \"fail\""},
      {R"({"rewarded": {"loads": [{"fill": false, "error": "Nope"}]}})", "rewarded.loads[0].error: expected an error"},
      {R"({"banner": {"displays": "show"}})", "banner.displays: expected a list"},
      {R"({"reward": {"label": "x", "amount": -3}})", "reward.amount: expected a whole number"},
      {R"({"reward": [{"label": 1}]})", "reward[0].label: expected a string"},
      {R"({"consentDialogState": "maybe"})", "consentDialogState: expected \"applies\""},
      {R"({"interstitial": {"revenue": "lots"}})", "interstitial.revenue: expected a number of dollars"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(sdk::AdScript::FromJson(c.json, &error)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " -> " << error;
  }
  std::string error;
  // The short forms "fill", "fail" and "show" may stand beside objects in the same list.
  auto s = sdk::AdScript::FromJson(R"({ // comments are fine
      "rewarded": {"loads": [{"fill": false, "seconds": 3, "error": "NoNetwork", "info": "offline"}, "fill"],
                   "displays": ["fail", "show"], "revenue": 0.25, "revenuePrecision": "estimated"},
      "reward": null, "networkName": "N"})",
                                   &error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->rewarded.loads.size(), 2u);
  EXPECT_FALSE(s->rewarded.loads[0].fill);
  EXPECT_EQ(s->rewarded.loads[0].seconds, 3.0f);
  EXPECT_EQ(s->rewarded.loads[0].error, AdErrorCode::NoNetwork);
  EXPECT_FALSE(s->rewarded.displays[0].show);
  EXPECT_EQ(s->rewarded.revenuePrecision, "estimated");
  // A reward that is not a list is kept as a list of one, and null as an empty entry in it: every
  // showing then earns nothing, which differs from leaving the key out and getting the default.
  ASSERT_EQ(s->rewards.size(), 1u);
  EXPECT_FALSE(s->rewards[0]);
  EXPECT_EQ(s->networkName, "N");
}

}  // namespace
}  // namespace zem::test
