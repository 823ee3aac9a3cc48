// The A/B test manager on a tiny scene: the built-in "ads" test over the real ad and overlay
// managers, scene tests with their own action lists, an absent service ending the pass, tests
// added late, and bad scene data. The ad SDK and the Java bridge record what the managers ask
// of them in one journal, so the order of calls across both managers shows.
#include "services/core/ab_test/vorbel_ab_test_manager.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "scene_test.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "sdk/android/java_bridge.hpp"
#include "services/ads/ads_types.hpp"
#include "services/core/ab_test/ab_test_types.hpp"
#include "services/core/service_types.hpp"
#include "services/core/vorbel_analytics_manager.hpp"
#include "services/overlay/delay_timer.hpp"
#include "services/overlay/oskin.hpp"
#include "services/overlay/overlay_types.hpp"

namespace zem::test {
namespace {

using ABTest = VorbelSDK::Test;
using VorbelSDK::Variation;
using VorbelSDK::VorbelABTestManager;
using Journal = std::vector<std::string>;

// What the ad SDK and the overlay plug-in were asked, in order. Process-wide: the overlay's
// Java objects are made once per process (by the first test) and outlive each engine.
std::mutex gJournalMutex;
Journal gJournal;
void Note(const std::string& entry) {
  std::lock_guard lock(gJournalMutex);
  gJournal.push_back(entry);
}
Journal TakeJournal() {
  std::lock_guard lock(gJournalMutex);
  return std::exchange(gJournal, {});
}

// One InitializeAds with the units of the fixture, and one overlay Initialize.
const Journal kAds = {"ads LoadInterstitial int", "ads CreateBanner ban"};
const Journal kOverlay = {"overlay setOverlaySide left", "overlay setOverlayTopPadding 80", "overlay subscribeToEvents",
                          "overlay launch"};
Journal Then(std::initializer_list<Journal> parts) {
  Journal all;
  for (const Journal& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class RecordingAds : public sdk::DesktopAds {
 public:
  void LoadInterstitial(const std::string& adUnitId) override {
    Note("ads LoadInterstitial " + adUnitId);
    DesktopAds::LoadInterstitial(adUnitId);
  }
  void CreateBanner(const std::string& adUnitId, sdk::BannerPosition position) override {
    Note("ads CreateBanner " + adUnitId);
    DesktopAds::CreateBanner(adUnitId, position);
  }
};

// The plug-in object and the activity: every call is noted; launches are never answered.
class RecordingJavaObject : public sdk::JavaRef {
 public:
  sdk::JavaValue Call(const std::string& method, const sdk::JavaArgs& args) override {
    std::string entry = "overlay " + method;
    for (const sdk::JavaValue& a : args) {
      if (const auto* s = std::get_if<std::string>(&a)) entry += " " + *s;
      if (const auto* i = std::get_if<std::int32_t>(&a)) entry += " " + std::to_string(*i);
    }
    Note(entry);
    return std::monostate{};
  }
  std::string ClassName() override { return "recording"; }
  bool IsSame(const JavaRef& other) const override { return this == &other; }
};

class RecordingJava : public sdk::NoneJavaBridge {
 public:
  sdk::JavaObject NewObject(const std::string& className, const sdk::JavaArgs& args) override {
    if (className != VorbelSDK::Oskin::kPluginClass) return NoneJavaBridge::NewObject(className, args);
    return sdk::JavaObject(std::make_shared<RecordingJavaObject>());
  }
  sdk::JavaValue GetStatic(const std::string& className, const std::string& field) override {
    if (className != sdk::kAndroidPlayerClass || field != "currentActivity")
      return NoneJavaBridge::GetStatic(className, field);
    return sdk::JavaObject(std::make_shared<RecordingJavaObject>());
  }
};

// Notes the calls that scene action lists make.
class Recorder : public Component {
 public:
  ZEM_COMPONENT(Recorder);
  static void Describe(data::TypeBuilder<Recorder>& t) { t.Method("Mark", &Recorder::Mark); }
  void Mark(const std::string& what) { Note("scene " + what); }
};

const std::string kAdsManager = R"({"name": "VorbelAds", "components": [{"type": "VorbelAdvertisingManager",
    "RewardedVideoAdUnitAndroid": "rew", "InterstitialAdUnitAndroid": "int", "BannerAdUnitAndroid": "ban"}]})";
const std::string kOverlayManager = R"({"name": "VorbelOskin", "components": [{"type": "VorbelOskinManager"}]})";
const std::string kAnalytics = R"({"name": "VorbelAnalytics", "components": [{"type": "VorbelAnalyticsManager"}]})";

class ABTestManagerTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    RegisterServiceTypes(data::Registry::Global());
    RegisterAdsTypes(data::Registry::Global());
    RegisterOverlayTypes(data::Registry::Global());
    RegisterABTestTypes(data::Registry::Global());
    data::Registry::Global().Register<Recorder>();
    sdk::Analytics::Use(*engine, std::make_unique<sdk::DesktopAnalytics>());
    sdk::Ads::Use(*engine, std::make_unique<RecordingAds>());
    sdk::Java::Use(*engine, std::make_unique<RecordingJava>());
    timer = std::make_shared<VorbelSDK::DelayTimer>(VorbelSDK::DelayTimer::Time::Manual);
    VorbelSDK::Oskin::UseTimer(timer);
    TakeJournal();
  }
  void TearDown() override {
    VorbelSDK::Oskin::UseTimer(nullptr);
    SceneTest::TearDown();
    timer.reset();
  }

  // Loads the analytics manager, the given objects and the A/B test manager (with its scene
  // fields), and runs the start notifications; nothing is evaluated before the configuration.
  VorbelABTestManager* Load(const std::vector<std::string>& objects, const std::string& managerFields = "") {
    std::string scene = R"({"objects": [)" + kAnalytics;
    for (const std::string& o : objects) scene += ", " + o;
    scene += R"(, {"name": "VorbelABTest", "components": [{"type": "VorbelABTestManager")" + managerFields + "}]}]}";
    const data::LoadResult r = data::LoadSceneText(*engine, scene, "abtest.json");
    EXPECT_TRUE(r.ok) << r.error;
    if (!r.ok) return nullptr;
    Step(2);
    TakeJournal();
    Log::ClearCapture();
    return engine->Find("VorbelABTest")->GetComponent<VorbelABTestManager>();
  }
  // The remote configuration arrives; the analytics manager raises its ready event on the
  // next frame.
  void Configure(const std::string& document) {
    ASSERT_TRUE(sdk::Analytics::StandIn(*engine)->SetRemoteConfigContent(document));
    Step();
  }
  // The manager's own log lines.
  static std::vector<std::string> ABLines() {
    std::vector<std::string> out;
    for (const std::string& line : Log::CapturedTexts())
      if (line.rfind("Vorbel AB Test : ", 0) == 0) out.push_back(line);
    return out;
  }
  static std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const LogLine& l : Log::Captured())
      if (l.level == LogLevel::Error) out.push_back(l.text);
    return out;
  }

  std::shared_ptr<VorbelSDK::DelayTimer> timer;
};

TEST_F(ABTestManagerTest, TheBuiltInTestStartsWhatTheRemoteValueContains) {
  struct Case {
    std::string config;
    std::vector<std::string> lines;  // after "Vorbel AB Test : Ready"
    Journal calls;
  };
  const std::vector<Case> cases = {
      {R"({"ads": "ads"})", {"Test 'ads' : 'ads'", "Variation 'ads'"}, kAds},
      {R"({"ads": "oskin"})", {"Test 'ads' : 'oskin'", "Variation 'oskin'"}, kOverlay},
      // "adsoskin" contains all three values: ads, overlay, then overlay and ads again (the
      // second start's interstitial load joins the first, which is still under way).
      {R"({"ads": "adsoskin"})",
       {"Test 'ads' : 'adsoskin'", "Variation 'ads'", "Variation 'oskin'", "Variation 'adsoskin'"},
       Then({kAds, kOverlay, kOverlay, {"ads CreateBanner ban"}})},
      // Ordinal and case-sensitive.
      {R"({"ads": "ADS Oskin"})", {"Test 'ads' : 'ADS Oskin'"}, {}},
      {R"({"ads": "none"})", {"Test 'ads' : 'none'"}, {}},
      {R"({"ads": ""})", {"Test 'ads' : ''"}, {}},
      {R"({"minAdsTime": "30"})", {"Test 'ads' : ''"}, {}},  // the key is absent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ASSERT_TRUE(Load({kAdsManager, kOverlayManager}));
    Configure(c.config);
    std::vector<std::string> lines = {"Vorbel AB Test : Ready"};
    for (const std::string& l : c.lines) lines.push_back("Vorbel AB Test : " + l);
    EXPECT_EQ(ABLines(), lines);
    EXPECT_EQ(TakeJournal(), c.calls);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
    Step(30);  // once only: later frames and updates evaluate nothing
    sdk::Analytics::StandIn(*engine)->RaiseRemoteConfigsUpdated();
    EXPECT_EQ(ABLines().size(), lines.size());
    TearDown();
    SetUp();
  }
}

// Scene tests come first, then the built-in one; an empty Value matches every present value
// and a present empty value too, while an absent key runs neither list.
TEST_F(ABTestManagerTest, SceneTestsRunTheirActionListsBeforeTheBuiltInTest) {
  const std::string recorder = R"({"name": "Theme", "components": [{"type": "Recorder"}]})";
  const std::string tests = R"(, "Tests": [
      {"Key": "ads", "Variations": [
        {"Value": "", "On": [{"target": "Theme:Recorder", "method": "Mark", "arg": "any on"}],
                      "Off": [{"target": "Theme:Recorder", "method": "Mark", "arg": "any off"}]},
        {"Value": "dark", "Off": [{"target": "Theme:Recorder", "method": "Mark", "arg": "dark off"}]}]},
      {"Key": "empty"}])";
  struct Case {
    std::string config;
    std::vector<std::string> lines;
    Journal calls;
  };
  const std::vector<Case> cases = {
      {R"({"ads": "ads"})",
       {"Test 'ads' : 'ads'", "Variation ''", "Test 'empty' : ''", "Test 'ads' : 'ads'", "Variation 'ads'"},
       Then({{"scene any on", "scene dark off"}, kAds})},
      {R"({"ads": ""})",
       {"Test 'ads' : ''", "Variation ''", "Test 'empty' : ''", "Test 'ads' : ''"},
       {"scene any on", "scene dark off"}},
      {R"({"other": "dark"})", {"Test 'ads' : ''", "Test 'empty' : ''", "Test 'ads' : ''"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    VorbelABTestManager* manager = Load({recorder, kAdsManager, kOverlayManager}, tests);
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->Tests().size(), 3u);
    EXPECT_EQ(manager->Tests().back().Key, "ads");
    Configure(c.config);
    std::vector<std::string> lines = {"Vorbel AB Test : Ready"};
    for (const std::string& l : c.lines) lines.push_back("Vorbel AB Test : " + l);
    EXPECT_EQ(ABLines(), lines);
    EXPECT_EQ(TakeJournal(), c.calls);
    TearDown();
    SetUp();
  }
}

// The action that finds its service absent logs that and ends the pass: nothing after it runs,
// neither the rest of its list nor later variations nor later tests.
TEST_F(ABTestManagerTest, AnAbsentServiceEndsThePass) {
  struct Case {
    std::string name;
    std::vector<std::string> objects;
    std::vector<std::string> variations;  // the variation lines written
    Journal calls;
    std::string absent;
    std::string failedVariation;
  };
  const std::vector<Case> cases = {
      {"no ad manager", {kOverlayManager}, {"ads"}, {}, "VorbelAdvertisingManager", "ads"},
      {"no overlay manager",
       {kAdsManager},
       {"ads", "oskin"},
       Then({kAds, {"after ads"}}),
       "VorbelOskinManager",
       "oskin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VorbelABTestManager* manager = Load(c.objects);
    ASSERT_TRUE(manager);
    // Code listeners after the built-in actions, and a test added by code after the built-in one.
    for (Variation& v : manager->Tests().back().Variations)
      v.On.AddListener([value = v.Value] { Note("after " + value); });
    Variation later("");
    later.On.AddListener([] { Note("later test"); });
    manager->Tests().push_back(ABTest{"ads", {later}});

    Configure(R"({"ads": "adsoskin"})");
    std::vector<std::string> lines = {"Vorbel AB Test : Ready", "Vorbel AB Test : Test 'ads' : 'adsoskin'"};
    for (const std::string& v : c.variations) lines.push_back("Vorbel AB Test : Variation '" + v + "'");
    lines.push_back("Vorbel AB Test : an action of variation '" + c.failedVariation +
                    "' of test 'ads' failed; the later variations and tests are not evaluated");
    EXPECT_EQ(ABLines(), lines);
    EXPECT_EQ(TakeJournal(), c.calls);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            c.absent + ".Instance: there is no live " + c.absent + " in the scene; the call is skipped",
                            lines.back()}));
    TearDown();
    SetUp();
  }
}

// Each matching variation's line is written before its actions run, scene entries and code
// listeners alike, so the log shows which variation an action belongs to.
TEST_F(ABTestManagerTest, TheVariationLineComesBeforeItsActions) {
  const std::string recorder = R"({"name": "Theme", "components": [{"type": "Recorder"}]})";
  const std::string tests = R"(, "Tests": [{"Key": "theme", "Variations": [
      {"Value": "dark", "On": [{"target": "Theme:Recorder", "method": "Mark", "arg": "dark"}]},
      {"Value": "wide", "On": [{"target": "Theme:Recorder", "method": "Mark", "arg": "wide"}]}]}])";
  VorbelABTestManager* manager = Load({recorder, kAdsManager, kOverlayManager}, tests);
  ASSERT_TRUE(manager);
  // Each scene entry notes itself; the listener after it notes the last line written by then.
  for (Variation& v : manager->Tests().front().Variations) v.On.AddListener([] { Note("logged " + ABLines().back()); });
  for (Variation& v : manager->Tests().back().Variations) v.On.AddListener([] { Note("logged " + ABLines().back()); });
  Configure(R"({"theme": "dark wide", "ads": "ads"})");
  EXPECT_EQ(TakeJournal(), Then({{"scene dark", "logged Vorbel AB Test : Variation 'dark'", "scene wide",
                                  "logged Vorbel AB Test : Variation 'wide'"},
                                 kAds,
                                 {"logged Vorbel AB Test : Variation 'ads'"}}));
}

// A scene action whose target was destroyed before the pass is skipped with a warning that
// names the action, its variation and its test; the pass goes on with the rest.
TEST_F(ABTestManagerTest, AnActionWhoseTargetIsGoneIsSkippedAndSaidSo) {
  const std::string theme = R"({"name": "Theme", "components": [{"type": "Recorder"}]})";
  const std::string other = R"({"name": "Other", "components": [{"type": "Recorder"}]})";
  const std::string tests = R"(, "Tests": [{"Key": "theme", "Variations": [
      {"Value": "dark", "On": [{"target": "Theme:Recorder", "method": "Mark", "arg": "dark"},
                               {"target": "Other:Recorder", "method": "Mark", "arg": "dark too"}]},
      {"Value": "wide", "Off": [{"target": "Theme", "method": "Mark", "arg": "not wide"}]}]}])";
  VorbelABTestManager* manager = Load({theme, other, kAdsManager, kOverlayManager}, tests);
  ASSERT_TRUE(manager);
  engine->Find("Theme")->Destroy();
  Step();
  Log::ClearCapture();
  Configure(R"({"theme": "dark", "ads": "ads"})");
  EXPECT_EQ(ABLines(), (std::vector<std::string>{
                           "Vorbel AB Test : Ready",
                           "Vorbel AB Test : Test 'theme' : 'dark'",
                           "Vorbel AB Test : Variation 'dark'",
                           "Vorbel AB Test : the action Mark on Theme:Recorder of variation 'dark' of test 'theme' "
                           "was skipped: its target is gone",
                           "Vorbel AB Test : the action Mark on Theme of variation 'wide' of test 'theme' was "
                           "skipped: its target is gone",
                           "Vorbel AB Test : Test 'ads' : 'ads'",
                           "Vorbel AB Test : Variation 'ads'",
                       }));
  EXPECT_EQ(TakeJournal(), Then({{"scene dark too"}, kAds}));
  EXPECT_TRUE(Errors().empty()) << Errors().front();
  for (const LogLine& l : Log::Captured())
    EXPECT_TRUE(l.text.find("was skipped") == std::string::npos || l.level == LogLevel::Warning) << l.text;
}

// Tests added before the ready event are evaluated with the rest; one added after it waits for
// the event to be raised again (here by a second analytics component), when every test is
// evaluated once more. A destroyed manager evaluates nothing.
TEST_F(ABTestManagerTest, TestsAreEvaluatedOncePerReadyEvent) {
  VorbelABTestManager* manager = Load({kAdsManager, kOverlayManager});
  ASSERT_TRUE(manager);
  Journal marks;
  auto test = [&](const std::string& key) {
    Variation any("");
    any.On.AddListener([&marks, key] { marks.push_back(key); });
    manager->Tests().push_back(ABTest{key, {any}});
  };
  test("ads");
  Configure(R"({"ads": "ads"})");
  EXPECT_EQ(marks, Journal{"ads"});
  EXPECT_EQ(TakeJournal(), kAds);

  test("ads");  // after the event
  Step(10);
  EXPECT_EQ(marks, Journal{"ads"});
  EXPECT_TRUE(TakeJournal().empty());

  engine->CreateObject("Analytics2").AddComponent<VorbelSDK::VorbelAnalyticsManager>();
  Step();
  EXPECT_EQ(marks, (Journal{"ads", "ads", "ads"}));
  // InitializeAds once more, as the built-in test says; its interstitial load joins the
  // first one, which this SDK never answers.
  EXPECT_EQ(TakeJournal(), Journal{"ads CreateBanner ban"});

  Log::ClearCapture();
  manager->object().Destroy();
  Step();
  engine->CreateObject("Analytics3").AddComponent<VorbelSDK::VorbelAnalyticsManager>();
  Step();
  EXPECT_TRUE(ABLines().empty());
  EXPECT_EQ(marks.size(), 3u);
  EXPECT_TRUE(TakeJournal().empty());
}

// An action that adds a test while the pass runs: the new test waits for the next pass, and
// the running list is not cut short.
TEST_F(ABTestManagerTest, ATestAddedDuringThePassWaitsForTheNextOne) {
  VorbelABTestManager* manager = Load({kAdsManager, kOverlayManager});
  ASSERT_TRUE(manager);
  Journal marks;
  Variation first("");
  first.On.AddListener([&] {
    marks.push_back("first");
    for (int i = 0; i < 20; ++i) manager->Tests().push_back(ABTest{"ads", {Variation("")}});
  });
  first.On.AddListener([&] { marks.push_back("second"); });
  manager->Tests().insert(manager->Tests().begin(), ABTest{"ads", {first}});
  Configure(R"({"ads": "ads"})");
  EXPECT_EQ(marks, (Journal{"first", "second"}));
  EXPECT_EQ(TakeJournal(), kAds);
  EXPECT_EQ(ABLines().size(), 5u);  // Ready, two tests, two variations
  EXPECT_EQ(manager->Tests().size(), 22u);
}

// Bad scene data refuses the file with a message that names the place.
TEST_F(ABTestManagerTest, BadTestsAreRefusedWithTheirPlace) {
  struct Case {
    std::string tests;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"Key": "ads"})", "Tests: expected list of tests"},
      {R"([{"Variations": []}])", "Tests: item 0: Key: required, found nothing"},
      {R"([{"Key": 3}])", "Tests: item 0: Key: expected string, found"},
      {R"([{"Key": "a", "Variants": []}])", "Tests: item 0: unknown key \"Variants\""},
      {R"([{"Key": "a", "Variations": [{"On": []}]}])", "Tests: item 0: Variations: item 0: Value: required"},
      {R"([{"Key": "a", "Variations": [{"Value": "x", "On": [{"target": "Nowhere:Recorder", "method": "Mark"}]}]}])",
       "Tests: item 0: Variations: item 0: On: item 0: target:"},
      {R"([{"Key": "a"}, {"Key": "b", "Variations": [{"Value": "x", "Off": {}}]}])",
       "Tests: item 1: Variations: item 0: Off: expected action list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tests);
    const std::string scene =
        R"({"objects": [{"name": "VorbelABTest", "components": [{"type": "VorbelABTestManager", "Tests": )" + c.tests +
        "}]}]}";
    const data::LoadResult r = data::LoadSceneText(*engine, scene, "abtest.json");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("abtest.json: VorbelABTest: VorbelABTestManager." + c.message), std::string::npos)
        << r.error;
  }
}

}  // namespace
}  // namespace zem::test
