// Start-up: the order of the start and SDK-initialized steps, attribution and its listener,
// the standalone attribution start-up, the destroy-time unsubscriptions, the deployment
// settings the scene names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ads_fixture.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/ads/ads_types.hpp"
#include "services/ads/vorbel_attribution_startup.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using VorbelSDK::VorbelAttributionStartup;

// Fakes that write every call into one journal, so that the order across both SDKs shows.
class JournalAds : public sdk::NullAds {
 public:
  // Holds a reference to the test's own vector, shared with the attribution fake, so the vector
  // has to outlive both.
  explicit JournalAds(std::vector<std::string>& j) : j_(j) {}
  // Notes the length of the key and not its text; a manager without a key shows up as "SetSdkKey
  // 0".
  void SetSdkKey(const std::string& key) override { j_.push_back("SetSdkKey " + std::to_string(key.size())); }
  // Only notes the call. The SDK-initialized event does not follow by itself, so a test can look
  // at the state between the two steps and then raise the event.
  void Initialize() override { j_.push_back("Initialize"); }
  void LoadInterstitial(const std::string& u) override { j_.push_back("LoadInterstitial " + u); }
  void LoadRewardedAd(const std::string& u) override { j_.push_back("LoadRewardedAd " + u); }
  void CreateBanner(const std::string& u, sdk::BannerPosition p) override {
    // Any position other than BottomCenter is written as top, which is enough to make a wrong one
    // fail the comparison.
    j_.push_back("CreateBanner " + u + (p == sdk::BannerPosition::BottomCenter ? " bottom" : " top"));
  }
  void SetBannerBackgroundColor(const std::string& u, Color c) override {
    j_.push_back("SetBannerBackgroundColor " + u + (c == Color{1, 1, 1, 1} ? " white" : " other"));
  }
  void ShowBanner(const std::string& u) override { j_.push_back("ShowBanner " + u); }
  void ShowMediationDebugger() override { j_.push_back("ShowMediationDebugger"); }

 private:
  std::vector<std::string>& j_;
};

// Its entries carry the prefix "attribution.", which tells its Initialize and Start apart from
// those of the ad SDK in the shared journal.
class JournalAttribution : public sdk::NullAttribution {
 public:
  explicit JournalAttribution(std::vector<std::string>& j) : j_(j) {}
  void SetCollectAndroidId(bool on) override { j_.push_back(std::string("attribution.AndroidId ") + B(on)); }
  void SetCollectImei(bool on) override { j_.push_back(std::string("attribution.Imei ") + B(on)); }
  void SetIsDebug(bool on) override { j_.push_back(std::string("attribution.Debug ") + B(on)); }
  // Keeps the listener as a plain pointer without owning it; null means that the caller wants no
  // conversion data.
  void Initialize(const std::string& k, const std::string& a, sdk::ConversionDataListener* l) override {
    j_.push_back("attribution.Initialize " + k + " " + a + (l ? " listener" : " none"));
    listener = l;
  }
  void Start() override { j_.push_back("attribution.Start"); }
  void RemoveConversionDataListener(const sdk::ConversionDataListener* l) override {
    // Forgets the listener only if the same pointer comes back, so the destroy test also proves
    // that the manager removes exactly what it registered.
    if (l == listener) listener = nullptr;
  }
  sdk::ConversionDataListener* listener = nullptr;

 private:
  static const char* B(bool on) { return on ? "on" : "off"; }
  std::vector<std::string>& j_;
};

class StartupTest : public AdsManagerTest {
 protected:
  // Puts both fakes into the engine. The plain pointers are taken before the moves, since the
  // engine owns the objects afterwards. The tests call this before they make the manager, so that
  // it meets the fakes from its first step.
  void UseJournals() {
    auto a = std::make_unique<JournalAds>(journal);
    auto t = std::make_unique<JournalAttribution>(journal);
    fakeAds = a.get();
    fakeAttribution = t.get();
    sdk::Ads::Use(*engine, std::move(a));
    sdk::Attribution::Use(*engine, std::move(t));
  }
  // Every handler list of the ad SDK that the manager subscribes to, with its count.
  std::vector<std::size_t> HandlerCounts(sdk::AdsSdk& sdk) {
    // The result has 17 entries: 7 for interstitials, 8 for rewarded videos, which add
    // receivedReward, and one revenue event each for banners and MRECs. The tests compare against
    // vectors of that length, so a new entry here means changing the 17 there. SdkInitialized is
    // left out because its handler outlives the manager and is checked separately.
    sdk::FullscreenAdEvents& i = sdk.InterstitialEvents();
    sdk::RewardedAdEvents& r = sdk.RewardedEvents();
    return {i.loaded.Count(),
            i.loadFailed.Count(),
            i.displayed.Count(),
            i.clicked.Count(),
            i.hidden.Count(),
            i.displayFailed.Count(),
            i.revenuePaid.Count(),
            r.loaded.Count(),
            r.loadFailed.Count(),
            r.displayed.Count(),
            r.clicked.Count(),
            r.hidden.Count(),
            r.displayFailed.Count(),
            r.receivedReward.Count(),
            r.revenuePaid.Count(),
            sdk.BannerEvents().revenuePaid.Count(),
            sdk.MRecEvents().revenuePaid.Count()};
  }
  std::vector<std::string> journal;
  // Not owned, and valid only while the engine holds the fakes.
  JournalAds* fakeAds = nullptr;
  JournalAttribution* fakeAttribution = nullptr;
};

// Checks the two phases apart: first what the start notification does, then what the
// SDK-initialized event does. Both journals are compared whole, so an additional call fails the
// test as surely as a missing one.
TEST_F(StartupTest, StartThenSdkInitializedRunTheirStepsInOrder) {
  UseJournals();
  VorbelAdvertisingManager& m = Make([](VorbelAdvertisingManager& m) {
    m.RewardedVideoAdUnitAndroid = "rew";
    m.InterstitialAdUnitAndroid = "int";
    m.BannerAdUnitAndroid = "ban";
    m.initializeByDefault = true;
    m.ShouldShowDebugger = true;
    m.isDebug = true;
    m.getConversionData = true;
    m.devKey = "dev";
    m.appID = "app";
  });
  // Make only builds and configures the manager; its start comes with the first run of the engine
  // below.
  EXPECT_TRUE(journal.empty()) << "nothing before the start notification";
  Run(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"SetSdkKey 0", "Initialize"}));
  EXPECT_EQ(fakeAds->SdkInitialized().Count(), 1u);
  EXPECT_EQ(HandlerCounts(*fakeAds), std::vector<std::size_t>(17, 0)) << "nothing else until the SDK is up";

  // Emptied together with the log, so that the comparisons below hold only what the event sets
  // off.
  journal.clear();
  Log::ClearCapture();
  // Makes the later check meaningful: the analytics listener must be attached by the event and not
  // by the start.
  ASSERT_FALSE(sdk::Analytics::StandIn(*engine)->ListensToAdImpressions());
  // No frame is run between this call and the comparison, so all the steps must take place inside
  // the handler itself. Attribution comes first, then rewarded, interstitial and banner, and the
  // debugger last.
  fakeAds->SdkInitialized().Raise(sdk::SdkConfiguration{});
  EXPECT_EQ(journal, (std::vector<std::string>{"attribution.AndroidId on", "attribution.Imei on",
                                               "attribution.Debug on", "attribution.Initialize dev app listener",
                                               "attribution.Start", "LoadRewardedAd rew", "LoadInterstitial int",
                                               "CreateBanner ban bottom", "SetBannerBackgroundColor ban white",
                                               "ShowBanner ban", "ShowMediationDebugger"}));
  // The capture was cleared just before the event, so this is the whole log of the phase, not one
  // line among others.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Setting Android ID & IMEI Collection to True"}));
  EXPECT_EQ(HandlerCounts(*fakeAds), std::vector<std::size_t>(17, 1)) << "each handler once, revenue on all four";
  EXPECT_TRUE(sdk::Analytics::StandIn(*engine)->ListensToAdImpressions());
  EXPECT_TRUE(m.InitializedAds().Rewarded && m.InitializedAds().Interstitial && m.InitializedAds().Banner);
}

// The manager must leave nothing behind that points to it, apart from the one handler that can
// tell its manager is gone.
TEST_F(StartupTest, DestroyRemovesEveryHandlerAndTheSdkInitializedOneDoesNothingMore) {
  UseJournals();
  VorbelAdvertisingManager& m = Make([](VorbelAdvertisingManager& m) {
    m.RewardedVideoAdUnitAndroid = "rew";
    m.InterstitialAdUnitAndroid = "int";
    m.getConversionData = true;
  });
  Run(1);
  fakeAds->SdkInitialized().Raise(sdk::SdkConfiguration{});
  m.InitializeAds();
  // Each call subscribes the interstitial handlers anew, so removal has to take every copy;
  // removing just one would leave a count of 1 after the destruction.
  m.InitializeAds();  // interstitial handlers twice
  ASSERT_EQ(fakeAds->InterstitialEvents().hidden.Count(), 2u);
  // Without a listener registered here, the null check after the destruction would pass for the
  // wrong reason.
  ASSERT_NE(fakeAttribution->listener, nullptr);

  m.object().Destroy();
  Run(1);
  EXPECT_EQ(HandlerCounts(*fakeAds), std::vector<std::size_t>(17, 0));
  EXPECT_EQ(fakeAttribution->listener, nullptr) << "the attribution SDK must not call a listener that is gone";
  EXPECT_EQ(fakeAds->SdkInitialized().Count(), 1u) << "the SDK-initialized handler stays subscribed";
  journal.clear();
  // The event can still reach the handler that stayed subscribed. An empty journal shows that it
  // makes no call to either SDK.
  fakeAds->SdkInitialized().Raise(sdk::SdkConfiguration{});
  EXPECT_TRUE(journal.empty()) << "and does nothing once its manager is gone";
}

// --- attribution ------------------------------------------------------------------------------

class ConversionDataTest : public AdsManagerTest, public ::testing::WithParamInterface<bool> {};

// Runs once with the switch off and once with it on. Attribution starts and collects both
// identifiers either way; only the listener, and with it the logged conversion data, depends on
// the switch.
TEST_P(ConversionDataTest, ListenerOnlyWithGetConversionData) {
  const bool listen = GetParam();
  // Set before the manager starts attribution, so that the script is already in place when the
  // start asks for it.
  attribution->SetScript(sdk::AttributionScript{});  // conversion data a second after the start
  MakeStarted([&](VorbelAdvertisingManager& m) {
    m.getConversionData = listen;
    m.devKey = "dev";
    m.appID = "com.zem.cleaner";
  });
  EXPECT_TRUE(attribution->started());
  EXPECT_TRUE(attribution->collectsAndroidId());
  EXPECT_TRUE(attribution->collectsImei());
  EXPECT_FALSE(attribution->isDebug());
  EXPECT_EQ(attribution->appId(), "com.zem.cleaner");
  EXPECT_EQ(attribution->listener() != nullptr, listen);
  // Leaves time for the conversion data to arrive. The same wait applies without a listener, so
  // the empty log there is not just a matter of looking too early.
  Run(24);
  const auto logged = attribution->Logged();
  if (!listen) {
    EXPECT_TRUE(logged.empty()) << "none of the four listener operations was called";
    // The checks below index the first logged entry, which does not exist in this case.
    return;
  }
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].first, "didReceiveConversionData");
  EXPECT_NE(logged[0].second.find("\"status\":\"organic\""), std::string::npos) << logged[0].second;
}

INSTANTIATE_TEST_SUITE_P(GetConversionData, ConversionDataTest, ::testing::Bool());

TEST_F(AdsManagerTest, ListenerOperationsLogTheirTagsAndSurviveMalformedTexts) {
  // The manager is not started, since the operations are called directly, the way the attribution
  // SDK would call its listener.
  VorbelAdvertisingManager& m = Make();
  // 200000 opening braces: a parser that recurses once per brace could run out of stack on them,
  // so this text tests depth where the one above tests plain bad syntax.
  const std::string deep = std::string(200000, '{');
  m.onConversionDataSuccess("{ not json");
  m.onConversionDataFail("timeout");
  m.onAppOpenAttribution(deep);
  m.onAppOpenAttributionFailure("no link");
  const auto logged = attribution->Logged();
  ASSERT_EQ(logged.size(), 4u);
  // The text is logged as it came, even though it is not valid JSON.
  EXPECT_EQ(logged[0], std::make_pair(std::string("didReceiveConversionData"), std::string("{ not json")));
  EXPECT_EQ(logged[1], std::make_pair(std::string("didReceiveConversionDataWithError"), std::string("timeout")));
  // Only the tag is compared for the deeply nested text; reaching this line already shows that the
  // call returned.
  EXPECT_EQ(logged[2].first, "onAppOpenAttribution");
  EXPECT_EQ(logged[3], std::make_pair(std::string("onAppOpenAttributionFailure"), std::string("no link")));
}

// The small component shares the manager's settings for key, app, debug and listener, but it
// leaves both collection switches off, where the manager turns them on.
TEST_F(AdsManagerTest, StandaloneAttributionStartupStartsWithoutTheCollectionSwitches) {
  auto& s = engine->CreateObject("Attribution").AddComponent<VorbelAttributionStartup>();
  // The fields are filled in before the first run, because the component reads them when it
  // starts.
  s.devKey = "dev";
  s.appID = "app";
  s.isDebug = true;
  s.getConversionData = true;
  attribution->SetScript(sdk::AttributionScript{});
  Run(1);
  EXPECT_TRUE(attribution->started());
  EXPECT_TRUE(attribution->isDebug());
  EXPECT_FALSE(attribution->collectsAndroidId());
  EXPECT_FALSE(attribution->collectsImei());
  EXPECT_FALSE(LogHas("Setting Android ID & IMEI Collection to True"));
  ASSERT_NE(attribution->listener(), nullptr);
  Run(16);
  ASSERT_EQ(attribution->Logged().size(), 1u);
  EXPECT_EQ(attribution->Logged()[0].first, "didReceiveConversionData");
  // The component has to take its listener away when it is destroyed, just as the manager does.
  s.object().Destroy();
  Run(1);
  EXPECT_EQ(attribution->listener(), nullptr);
}

// --- deployment settings and the scene ------------------------------------------------------------

class SettingsTest : public AdsManagerTest {
 protected:
  void SetUp() override {
    AdsManagerTest::SetUp();
    // The loader finds components by the type name in the scene text, so the ads types must be
    // registered before Load is called.
    RegisterAdsTypes(data::Registry::Global());
    // An output file stream does not create missing directories; without this the settings would
    // silently not be written.
    fs::create_directories(dataDir / "settings");
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before anything reads it.
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
  // Builds a scene with one object, "Ads", and pastes the fields behind the type and its comma.
  // They must therefore be at least one complete JSON member, with no comma at the end.
  data::LoadResult Load(const std::string& managerFields) {
    Write(dataDir / "scene.json",
          R"({"objects": [{"name": "Ads", "components": [{"type": "VorbelAdvertisingManager", )" + managerFields +
              "}]}]}");
    return data::LoadScene(*engine, (dataDir / "scene.json").string());
  }
  // Neither lookup is checked for null, so call this only after a load that succeeded.
  VorbelAdvertisingManager* Manager() { return engine->Find("Ads")->GetComponent<VorbelAdvertisingManager>(); }
};

TEST_F(SettingsTest, SettingsFillWhatTheSceneLeavesOut) {
  // The text includes a comment line, which the settings reader has to accept. The made-up key is
  // a run of one letter, so that any trace of it in the log is easy to search for.
  Write(dataDir / "settings" / "ads.json", R"({
    // deployment settings
    "applicationIdentifier": "com.zem.test",
    "ads": {"sdkKey": ")" + std::string(86, 'k') +
                                               R"(",
            "android": {"rewarded": "set-rew", "interstitial": "set-int", "banner": "set-ban", "appId": "set-app"},
            "ios": {"rewarded": "ios-rew"},
            "standIn": {"initializeSeconds": 0, "networkName": "From Settings"}},
    "attribution": {"devKey": "set-dev", "appId": "set-attr", "standIn": {"conversionSeconds": 0}}})");
  // Covers the ways a scene can treat a field: a value and an empty string both count as given and
  // win over the settings, while null and a field left out are filled from them.
  const auto loaded = Load(R"("SettingsFile": "settings/ads.json", "InterstitialAdUnitAndroid": "scene-int",
                              "BannerAdUnitAndroid": null, "RewardedVideoAdUnitIOS": "")");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  VorbelAdvertisingManager* m = Manager();
  EXPECT_EQ(m->InterstitialAdUnitAndroid, "scene-int") << "the scene's own value wins";
  EXPECT_EQ(m->RewardedVideoAdUnitAndroid, "set-rew");
  EXPECT_EQ(m->BannerAdUnitAndroid, "set-ban") << "null is not given";
  EXPECT_EQ(m->AdMobAndroidAppID, "set-app");
  EXPECT_EQ(m->RewardedVideoAdUnitIOS, "") << "an empty string is given";
  EXPECT_EQ(m->devKey, "set-dev");
  EXPECT_EQ(m->appID, "set-attr");
  EXPECT_NE(ads->script().networkName, "From Settings") << "the stand-ins' scripts are the session's to give";
  RunUntilUp();
  Run(2);
  EXPECT_TRUE(attribution->hasDevKey());
  EXPECT_EQ(attribution->appId(), "set-attr");
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.find("SDK key"), std::string::npos) << "the key is given and fits: " << line;
    // Eight letters in a row are enough to match, so a shortened key in a log line is caught as
    // well as the full one.
    EXPECT_EQ(line.find("kkkkkkkk"), std::string::npos) << "secrets are never logged: " << line;
    EXPECT_EQ(line.find("set-dev"), std::string::npos) << "secrets are never logged: " << line;
  }
}

TEST_F(SettingsTest, BadSettingsAreOneErrorLineNamingFileAndKey) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* says;
  };
  // Each entry gives a part of the expected message. For a wrong type this is the full path of the
  // key, such as ads.android.rewarded, and not just its last name.
  const Case cases[] = {
      {"Missing", nullptr, "no such settings file; the deployment settings are not used"},
      {"NotJson", "{ nope", "NotJson.json: not valid JSON"},
      {"UnknownKey", R"({"adz": {}})", "UnknownKey.json: adz: unknown key"},
      {"WrongType", R"({"ads": {"android": {"rewarded": 5}}})", "ads.android.rewarded: expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is named after the case, so no case can read what an earlier one wrote, and
    // "Missing" really has no file.
    const fs::path file = dataDir / "settings" / (std::string(c.name) + ".json");
    if (c.text) Write(file, c.text);
    Log::ClearCapture();
    const auto loaded = Load(R"("SettingsFile": "settings/)" + std::string(c.name) + R"(.json")");
    // A bad settings file does not make the scene load fail; it shows in the log only.
    ASSERT_TRUE(loaded.ok) << loaded.error;
    int errors = 0;
    for (const LogLine& line : Log::Captured())
      if (line.level == LogLevel::Error) {
        ++errors;
        EXPECT_NE(line.text.find(file.filename().string()), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(c.says), std::string::npos) << line.text;
      }
    // Lines of other levels are passed over, and exactly one error is allowed. Zero would mean
    // that the problem went unnoticed, and two that it was reported twice.
    EXPECT_EQ(errors, 1);
  }
}

// A wrong type in the scene itself is treated more strictly than one in the settings file: the
// load fails, and its error names the component and the field.
TEST_F(SettingsTest, WrongFieldTypesInTheSceneAreRefusedByTheLoader) {
  const auto loaded = Load(R"("InterstitialAdUnitAndroid": 3)");
  EXPECT_FALSE(loaded.ok);
  EXPECT_NE(loaded.error.find("VorbelAdvertisingManager.InterstitialAdUnitAndroid: expected a string or null"),
            std::string::npos)
      << loaded.error;
}

}  // namespace
}  // namespace zem::test
