/*
 * Checks the privacy manager apart from the look of its pages: when start-up brings up the consent
 * form, how stored flags are read, and what reaches the ad and analytics SDKs. Stored choices and
 * SDK consent are two separate states here, and the tests set one and watch the other to show that
 * only the consent operations carry a choice across. The later tests cover the links, the settings
 * parser and scenes that are wrong or lack the screens. Log lines serve as evidence, so captures
 * are cleared just before the call under test.
 */
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "privacy_fixture.hpp"
#include "services/consent/privacy/privacy_settings.hpp"

namespace zem::test {
namespace {

// The form shows only where the dialog applies, the ad SDK holds no consent and the stored
// advertising flag is on (1 or absent); each case on a fresh install.
TEST_F(PrivacyTest, ConsentFormOnSdkStartUp) {
  struct Case {
    const char* dialog;
    bool sdkHoldsConsent;
    std::optional<int> advertising;  // nullopt: absent
    bool shown;
  };
  // Three dialog states, two consent states and three flags give 18 cases. Two expect the form:
  // "applies" without consent, with the flag 1 or absent. An empty optional compares unequal to 0,
  // which is how absent lands on the "on" side.
  std::vector<Case> cases;
  for (const char* dialog : {"applies", "does_not_apply", "unknown"})
    for (bool held : {false, true})
      for (std::optional<int> flag : {std::optional<int>(1), std::optional<int>(0), std::optional<int>()})
        cases.push_back({dialog, held, flag, std::string(dialog) == "applies" && !held && flag != 0});
  for (const Case& c : cases) {
    const std::string name = std::string(c.dialog) + (c.sdkHoldsConsent ? ", consent held" : ", no consent") +
                             ", advertising " + (c.advertising ? std::to_string(*c.advertising) : "absent");
    // gtest sets the fixture up once per test, so each case rebuilds it by hand to get an empty
    // store and a new engine. Script has to follow SetUp, which would otherwise put
    // "does_not_apply" back.
    TearDown();
    SetUp();
    Script(c.dialog);
    ads->SetHasUserConsent(c.sdkHoldsConsent);
    if (c.advertising) store().SetInt("AdvertisingTracking", *c.advertising);
    Load();
    EXPECT_FALSE(Active("Screens")) << name;
    ads->Initialize();
    // Initialization is reported at a later frame, so the form cannot appear before frames have
    // run.
    Step(3);
    EXPECT_EQ(Active("Screens/ConsentForm"), c.shown) << name;
    // The prompt is logged once, not again on each of the three frames.
    EXPECT_EQ(LogCount("SHOWING CONSENT PROMPT"), c.shown ? 1 : 0) << name;
    // Deciding whether to show the form passes nothing on.
    EXPECT_EQ(ads->HasUserConsent(), c.sdkHoldsConsent) << name;
    EXPECT_TRUE(analytics->EventSubmissionEnabled()) << name;
  }
}

TEST_F(PrivacyTest, OnlyAStoredOneCountsAsOn) {
  Load();
  struct Case {
    std::optional<int> stored;
    bool on;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    // Clearing both keys makes the nullopt case truly absent and keeps one case's value out of the
    // next.
    store().Delete("AdvertisingTracking");
    store().Delete("AnalyticsTracking");
    if (c.stored) {
      store().SetInt("AdvertisingTracking", *c.stored);
      store().SetInt("AnalyticsTracking", *c.stored);
    }
    // The scene was loaded before these values were stored, so the getters must read the store at
    // each call and not remember what was there at load.
    EXPECT_EQ(manager->GetAdvertisingTracking(), c.on);
    EXPECT_EQ(manager->GetAnalyticsTracking(), c.on);
  }
  // A stored 2 keeps the form away like a refusal.
  store().SetInt("AdvertisingTracking", 2);
  // The dialog applies and no consent is held, which leaves the stored 2 as the one thing that can
  // keep the form away.
  Script("applies");
  ads->Initialize();
  Step(3);
  EXPECT_FALSE(Active("Screens"));
}

TEST_F(PrivacyTest, StoringAChoiceTellsNoSdk) {
  Load();
  // Consent starts as true so that a refusal wrongly passed on would show up as a change.
  ads->SetHasUserConsent(true);
  manager->SetAdvertisingTrackingOn(false);
  manager->SetAnalyticsTrackingOn(false);
  // The fallback -1 tells a missing key from a stored 0.
  EXPECT_EQ(store().GetInt("AdvertisingTracking", -1), 0);
  EXPECT_EQ(store().GetInt("AnalyticsTracking", -1), 0);
  EXPECT_TRUE(ads->HasUserConsent());
  EXPECT_TRUE(analytics->EventSubmissionEnabled());
  manager->SetAnalyticsTrackingOn(true);
  EXPECT_EQ(store().GetInt("AnalyticsTracking", -1), 1);
}

TEST_F(PrivacyTest, UpdateTrackingWritesEveryDecisionTwice) {
  Load();
  manager->SetAdvertisingTrackingOn(true);
  manager->SetAnalyticsTrackingOn(false);
  // Drops what was logged so far, so the whole capture can be compared with what UpdateTracking
  // writes.
  Log::ClearCapture();
  manager->UpdateTracking();
  // Advertising comes first, then analytics, and each decision takes two lines: on and off give
  // two GRANTING lines followed by two REVOKING lines.
  EXPECT_EQ(Log::CapturedTexts(),
            (std::vector<std::string>{"GRANTING ADVERTISING CONSENT", "GRANTING ADVERTISING CONSENT",
                                      "REVOKING ANALYTICS CONSENT", "REVOKING ANALYTICS CONSENT"}));
  for (const LogLine& line : Log::Captured()) EXPECT_EQ(line.level, LogLevel::Info);
  EXPECT_TRUE(ads->HasUserConsent());
  EXPECT_FALSE(analytics->EventSubmissionEnabled());
  // The consent operations leave the stored choices as they are.
  EXPECT_EQ(store().GetInt("AnalyticsTracking", -1), 0);
}

// The stand-ins keep what they were told, as real SDKs do: a refusal of analytics tracking
// stops submission from the first event of the next run, until consent is granted again.
TEST_F(PrivacyTest, AnalyticsRefusalHoldsFromTheFirstEventOfTheNextRun) {
  Load();
  manager->SetAnalyticsTrackingOn(false);
  manager->UpdateTracking();
  EXPECT_TRUE(ads->HasUserConsent());

  // The next run: a new engine on the same data directory and store.
  NewEngine();
  // Running TearDown and SetUp here would give a fresh install. Replacing just the engine keeps
  // dataDir, and the log, data directory and store are pointed at it again.
  Log::SetStderr(false);
  Device::SetDataDirectory(dataDir.string());
  KeyValueStore::OpenDefault((dataDir / "store.sqlite3").string());
  sdk::DesktopAnalytics* next = &sdk::Analytics::UseStandIn(*engine);
  ASSERT_NE(next, nullptr);
  next->AddProgressionEvent(sdk::ProgressionStatus::Start, "level_1", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(next->Events().empty());
  EXPECT_FALSE(next->EventSubmissionEnabled());
  EXPECT_TRUE(sdk::Ads::UseStandIn(*engine).HasUserConsent());

  // Nothing at start-up passes the stored flags on; only a consent operation does.
  RegisterPrivacyTypes(data::Registry::Global());
  Load();
  Step(2);
  EXPECT_FALSE(next->EventSubmissionEnabled());
  manager->GrantAnalyticsConsent();
  next->AddProgressionEvent(sdk::ProgressionStatus::Start, "level_1", std::nullopt, std::nullopt, std::nullopt);
  // Just the second event counts: the one refused earlier was dropped, not held back for later.
  EXPECT_EQ(next->Events().size(), 1u);
}

TEST_F(PrivacyTest, PolicyAndSupportMailFromTheSettings) {
  Load();
  // The expected mail link carries the subject "Studio & Co? GDPR" with its spaces, ampersand and
  // question mark escaped.
  manager->OpenVorbelPolicy();
  manager->OpenMailToSupport();
  EXPECT_EQ(Opened(), (std::vector<std::vector<std::string>>{
                          {"xdg-open", "https://studio.example/privacy"},
                          {"xdg-open", "mailto:privacy@studio.example?subject=Studio%20%26%20Co%3F%20GDPR"}}));
}

TEST_F(PrivacyTest, MailLinkKeepsTheSubjectWhole) {
  struct Case {
    std::string address, subject, link;
  };
  // Left unescaped, "&cc=" would add a second mail field and "#" would start a fragment. Non-ASCII
  // text is escaped byte by byte, so the UTF-8 bytes c3 a9 become %C3%A9. The @ stays plain in the
  // address but turns into %40 in the subject, and an empty subject still leaves "subject=".
  for (const Case& c : std::vector<Case>{
           {"help@studio.example", "Studio GDPR", "mailto:help@studio.example?subject=Studio%20GDPR"},
           {"help@studio.example", "A&cc=x@y.example", "mailto:help@studio.example?subject=A%26cc%3Dx%40y.example"},
           {"help@studio.example", "Why? #1", "mailto:help@studio.example?subject=Why%3F%20%231"},
           {"a b?c@studio.example", "Zem\xc3\xa9", "mailto:a%20b%3Fc@studio.example?subject=Zem%C3%A9"},
           {"help@studio.example", "", "mailto:help@studio.example?subject="},
       })
    EXPECT_EQ(VorbelSDK::MailToLink(c.address, c.subject), c.link) << c.subject;
}

TEST_F(PrivacyTest, BadOrMissingSettingsAreAnErrorLineAndOpenNothing) {
  std::string error;
  // Keys are case-sensitive: URL in place of Url is refused, and the message gives the file name,
  // the key and the known keys.
  EXPECT_FALSE(VorbelSDK::ParsePrivacySettings(R"({"privacyPolicyURL": "x"})", "p.json", &error));
  EXPECT_EQ(error,
            "p.json: privacyPolicyURL: unknown key (known: \"privacyPolicyUrl\", \"supportMail\", "
            "\"supportMailSubject\")");
  EXPECT_FALSE(VorbelSDK::ParsePrivacySettings(R"({"supportMail": 7})", "p.json", &error));
  EXPECT_EQ(error, "p.json: supportMail: expected a string, found number");
  EXPECT_FALSE(VorbelSDK::ParsePrivacySettings("[", "p.json", &error));
  EXPECT_FALSE(VorbelSDK::LoadPrivacySettings((dataDir / "none.json").string(), &error));

  Load();
  // Changed on the loaded component, past the settings parser, so this exercises the check made
  // when a link is opened.
  manager->privacyPolicyUrl = "javascript:alert(1)";
  manager->supportMail.clear();
  Log::ClearCapture();
  manager->OpenVorbelPolicy();
  manager->OpenMailToSupport();
  EXPECT_TRUE(Opened().empty());
  const auto lines = Log::Captured();
  // One line per refused call, in call order: the policy first, then the mail.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Error);
  EXPECT_EQ(lines[1].text, "VorbelPrivacyManager: no support mail address is set (supportMail of the settings)");
}

TEST_F(PrivacyTest, PartnerListIsCheckedWhenTheSceneLoads) {
  const std::string scene = (dataDir / "bad.json").string();
  // The key "url" is not one the partner entries know. The error names the list and the index,
  // [0], so a bad entry can be found in a longer list.
  std::ofstream(scene) << R"({"objects": [{"name": "Privacy", "components": [{"type": "VorbelPrivacyManager",
      "partnerPolicies": [{"partner": "A", "url": "https://a.example"}]}]}]})";
  data::LoadResult loaded = data::LoadScene(*engine, scene);
  EXPECT_FALSE(loaded.ok);
  EXPECT_NE(loaded.error.find("partnerPolicies: [0]: url: unknown key"), std::string::npos) << loaded.error;
}

TEST_F(PrivacyTest, WithoutScreensTheManagerSaysSoAndShowsNothing) {
  const std::string scene = (dataDir / "alone.json").string();
  // The fixture's Load asserts that a VorbelPrivacyUI exists, so this scene is loaded directly.
  std::ofstream(scene) << R"({"objects": [{"name": "Privacy", "components": [{"type": "VorbelPrivacyManager"}]}]})";
  ASSERT_TRUE(data::LoadScene(*engine, scene).ok);
  // With the dialog applying and nothing stored, the manager does try to show the form and so
  // reaches the missing screens.
  Script("applies");
  ads->Initialize();
  Step(3);
  EXPECT_TRUE(LogHas("VorbelPrivacyManager: no VorbelPrivacyUI below Privacy; the consent form cannot be shown"));
  EXPECT_FALSE(LogHas("SHOWING CONSENT PROMPT"));
}

}  // namespace
}  // namespace zem::test
