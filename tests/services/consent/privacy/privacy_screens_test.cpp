/*
 * Drives the privacy pages through their widgets: the partner buttons built from a template, the
 * consent form with its locked play button, the settings switches, and the flow from settings to
 * the fix page. Flipping a switch touches the store alone; closing or confirming a page is what
 * passes choices to the SDKs. Tests often put an SDK into the opposite state first, so that a
 * grant or refusal is visible as a change. The UiCopy tests at the end use a bare engine to check
 * the widget copying by itself.
 */
#include <string>
#include <vector>

#include "engine/ui/ui_copy.hpp"
#include "privacy_fixture.hpp"

namespace zem::test {
namespace {

// Channels are bytes over 255: 0x33, 0xcc and 0x66 come to 0.2, 0.8 and 0.4, the play image's
// colour once unlocked.
const Color kPlay{0x33 / 255.0f, 0xcc / 255.0f, 0x66 / 255.0f, 1};
const Color kLocked{0x80 / 255.0f, 0x80 / 255.0f, 0x80 / 255.0f, 1};

// The tolerance of 0.0001 absorbs float rounding yet is far below one byte step, about 0.0039.
void ExpectColor(const Color& got, const Color& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
  EXPECT_NEAR(got.w, want.w, 1e-4f);
}

class ScreensTest : public PrivacyTest {
 protected:
  // The partner buttons below Partners, the template included, in child order.
  std::vector<Object*> PartnerRow() const { return Find("Screens/ManageData/Partners")->children(); }
  // The true lets this read the template's label too, although the template is inactive.
  std::string Label(Object* button) const { return button->GetComponentInChildren<Text>(true)->text; }
};

TEST_F(ScreensTest, OneButtonPerPartnerInOrderAndTheTemplateLeftAlone) {
  Load();
  std::vector<Object*> row = PartnerRow();
  // The template plus the scene's two partners. The template stays first and hidden, and the
  // copies follow in list order.
  ASSERT_EQ(row.size(), 3u);
  EXPECT_FALSE(row[0]->activeSelf());
  EXPECT_EQ(Label(row[0]), "Partner Privacy Policy");
  EXPECT_EQ(Label(row[1]), "A Privacy Policy");
  EXPECT_EQ(Label(row[2]), "B Privacy Policy");
  EXPECT_TRUE(row[1]->activeSelf());
  EXPECT_TRUE(row[2]->activeSelf());
  EXPECT_TRUE(ui->initialized);

  // A second call adds nothing.
  ui->Initialize({{"C", "https://c.example"}});
  EXPECT_EQ(PartnerRow().size(), 3u);

  // The layout stacks them: A below the top, B below A; each opens its own policy.
  ui->ShowPrivacySettings();
  // The rectangles are read after a frame with the page shown, so that the layout has placed the
  // buttons.
  Step();
  const Rect2 a = row[1]->GetComponent<RectTransform>()->CanvasRect();
  const Rect2 b = row[2]->GetComponent<RectTransform>()->CanvasRect();
  // y grows upwards, so A's bottom edge minus B's top edge is the gap. With a height of 100 and a
  // gap of 20, the buttons repeat every 120 units.
  EXPECT_NEAR(a.min.y - b.max.y, 20.0f, 1e-3f);
  EXPECT_NEAR(a.size().y, 100.0f, 1e-3f);
  // Pressed in reverse order, so a button wired to the wrong partner would show in the recorded
  // links.
  row[2]->GetComponent<Button>()->Click();
  row[1]->GetComponent<Button>()->Click();
  EXPECT_EQ(Opened(), (std::vector<std::vector<std::string>>{{"xdg-open", "https://b.example/privacy"},
                                                             {"xdg-open", "https://a.example/privacy"}}));
  // The copy presses through its own image, not the template's.
  EXPECT_EQ(row[1]->GetComponent<Button>()->targetGraphic, row[1]->GetComponent<Image>());
}

TEST_F(ScreensTest, EmptyPartnerListBuildsNothingAndStillCounts) {
  Load();
  const std::size_t before = PartnerRow().size();
  // Load has already initialized the screens, and a repeated Initialize does nothing while this
  // flag is set. Clearing it lets the empty list really be processed.
  ui->initialized = false;
  ui->Initialize({});
  EXPECT_EQ(PartnerRow().size(), before);
  EXPECT_TRUE(ui->initialized);
}

TEST_F(ScreensTest, PlayButtonUnlocksWithAgeAndAgreement) {
  Load();
  ui->ShowConsent();
  Step();
  ExpectColor(ui->playImage->color, kLocked);
  // Agreement alone is not enough. The colour is checked without a frame in between, so it must
  // follow the toggle at once.
  ToggleAt("Screens/ConsentForm/Agree").SetIsOn(true);
  ExpectColor(ui->playImage->color, kLocked);
  Click("Screens/ConsentForm/Play");  // locked: nothing happens
  EXPECT_TRUE(Active("Screens/ConsentForm"));
  EXPECT_FALSE(ads->HasUserConsent());
  EXPECT_FALSE(LogHas("GRANTING ADVERTISING CONSENT"));

  ToggleAt("Screens/ConsentForm/Age16").SetIsOn(true);
  ExpectColor(ui->playImage->color, kPlay);
  // Submission is on by default, so it is switched off here to make the grant visible.
  analytics->SetEnabledEventSubmission(false);
  Click("Screens/ConsentForm/Play");
  EXPECT_TRUE(ads->HasUserConsent());
  EXPECT_TRUE(analytics->EventSubmissionEnabled());
  EXPECT_FALSE(Active("Screens"));
  // Asks for the form's own flag, since Active would be false anyway with Screens hidden. If the
  // flag stayed on, the form would come back the next time the screens open for another page.
  EXPECT_FALSE(Find("Screens/ConsentForm")->activeSelf());
  // Accepting grants consent but stores no choice.
  EXPECT_FALSE(store().Has("AdvertisingTracking"));
  EXPECT_FALSE(store().Has("AnalyticsTracking"));

  // The lock keeps following the toggles after the form has closed, so unticking one locks it
  // again.
  ToggleAt("Screens/ConsentForm/Age16").SetIsOn(false);
  ExpectColor(ui->playImage->color, kLocked);
}

TEST_F(ScreensTest, SwitchesShowTheStoredFlagsAndStoreEveryFlip) {
  // One flag is stored as 0 and the other left absent, so the two switches must come up in
  // opposite positions.
  store().SetInt("AnalyticsTracking", 0);
  Load();
  ui->ShowPrivacySettings();
  Step();
  Toggle& analyticsSwitch = ToggleAt("Screens/ManageData/Analytics");
  Toggle& advertisingSwitch = ToggleAt("Screens/ManageData/Advertising");
  EXPECT_FALSE(analyticsSwitch.isOn());
  EXPECT_TRUE(advertisingSwitch.isOn());
  EXPECT_FALSE(store().Has("AdvertisingTracking"));  // showing them stored nothing

  // Each flip is written straight away, with no need to close the page.
  advertisingSwitch.SetIsOn(false);
  EXPECT_EQ(store().GetInt("AdvertisingTracking", -1), 0);
  analyticsSwitch.SetIsOn(true);
  EXPECT_EQ(store().GetInt("AnalyticsTracking", -1), 1);
  analyticsSwitch.SetIsOn(false);
  EXPECT_EQ(store().GetInt("AnalyticsTracking", -1), 0);
  EXPECT_TRUE(analytics->EventSubmissionEnabled());  // no SDK is told
}

TEST_F(ScreensTest, SwitchesOnAPageShownLaterStillShowTheStoredFlags) {
  store().SetInt("AdvertisingTracking", 0);
  Load();
  ui->ShowConsent();  // the screens start with the settings page hidden
  Step();
  ui->ShowPrivacySettings();
  Step();
  // This page was not the first one shown, and its switches must still read the store: 0 gives
  // off, absent gives on.
  EXPECT_FALSE(ToggleAt("Screens/ManageData/Advertising").isOn());
  EXPECT_TRUE(ToggleAt("Screens/ManageData/Analytics").isOn());
}

TEST_F(ScreensTest, ClosingWithAdvertisingOffLeadsToFixSettings) {
  Load();
  ui->ShowPrivacySettings();
  Step();
  ToggleAt("Screens/ManageData/Advertising").SetIsOn(false);
  // Both SDKs are set against the stored choices, advertising off and analytics absent, which
  // counts as on. The confirmation must therefore change both, and closing must change neither.
  analytics->SetEnabledEventSubmission(false);
  ads->SetHasUserConsent(true);
  Log::ClearCapture();
  Click("Screens/ManageData/Close");
  EXPECT_TRUE(Active("Screens/FixSettings"));
  EXPECT_FALSE(Find("Screens/ManageData")->activeSelf());
  EXPECT_TRUE(ads->HasUserConsent());  // untouched until the confirmation
  EXPECT_FALSE(analytics->EventSubmissionEnabled());
  // An empty log confirms that closing ran no consent operation.
  EXPECT_TRUE(Log::CapturedTexts().empty());

  Click("Screens/FixSettings/Confirm");
  EXPECT_FALSE(Active("Screens"));
  EXPECT_FALSE(Find("Screens/FixSettings")->activeSelf());
  EXPECT_FALSE(ads->HasUserConsent());
  EXPECT_TRUE(analytics->EventSubmissionEnabled());
  // Two lines because UpdateTracking writes each decision twice.
  EXPECT_EQ(LogCount("REVOKING ADVERTISING CONSENT"), 2);
  EXPECT_EQ(LogCount("GRANTING ANALYTICS CONSENT"), 2);
}

TEST_F(ScreensTest, ClosingWithBothOnGrantsBothAndCloses) {
  Load();
  ui->ShowPrivacySettings();
  Step();
  // Nothing is stored, so both flags count as on and closing should turn submission back on
  // without a detour over the fix page.
  analytics->SetEnabledEventSubmission(false);
  Click("Screens/ManageData/Close");
  EXPECT_FALSE(Active("Screens"));
  EXPECT_FALSE(Find("Screens/FixSettings")->activeSelf());
  EXPECT_TRUE(ads->HasUserConsent());
  EXPECT_TRUE(analytics->EventSubmissionEnabled());
}

TEST_F(ScreensTest, ShowConsentKeepsTheSettingsPageOpen) {
  Load();
  ui->ShowPrivacySettings();
  Step();
  Log::ClearCapture();
  ui->ShowConsent();
  EXPECT_TRUE(Active("Screens/ManageData"));
  EXPECT_TRUE(Active("Screens/ConsentForm"));
  const auto lines = Log::Captured();
  // The prompt is the single line written: opening the form over the settings grants and revokes
  // nothing.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "SHOWING CONSENT PROMPT");
  EXPECT_EQ(lines[0].level, LogLevel::Warning);

  // Opening the settings again shows that page alone.
  ui->ShowPrivacySettings();
  // The screens are still open here, so the form's own flag shows that it was put away.
  EXPECT_FALSE(Find("Screens/ConsentForm")->activeSelf());
  EXPECT_TRUE(Active("Screens/ManageData"));
}

// A copy is its own widget: what code does to it does not reach the template.
TEST(UiCopy, CopiesWidgetsAndPointsInsideTheCopy) {
  Engine engine;
  Engine::CurrentScope current(engine);
  Object& root = engine.CreateObject("Root");
  // The template is created inactive, and the copy is expected to take over that state.
  Object& tpl = engine.CreateObject("Tpl", &root, false);
  auto& rect = tpl.AddComponent<RectTransform>();
  rect.sizeDelta = {300, 80};
  auto& image = tpl.AddComponent<Image>();
  image.color = {1, 0, 0, 1};
  auto& toggle = tpl.AddComponent<Toggle>();
  // Both references point at images within the template, one on the object itself and one on a
  // child, so the copy must redirect each to its own counterpart.
  toggle.targetGraphic = &image;
  Object& mark = engine.CreateObject("Mark", &tpl);
  auto& markImage = mark.AddComponent<Image>();
  toggle.checkmark = &markImage;
  // Turned on so that the copied state differs from what a new toggle might have by chance.
  toggle.SetIsOnWithoutNotify(true);
  int raised = 0;
  toggle.valueChanged.Subscribe([&](bool) { ++raised; });

  Object& copy = CopyUiObject(tpl, &root);
  // The copy is appended after the existing children, which keeps the partner buttons in list
  // order.
  EXPECT_EQ(root.children().back(), &copy);
  EXPECT_FALSE(copy.activeSelf());
  auto* t = copy.GetComponent<Toggle>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->targetGraphic, copy.GetComponent<Image>());
  EXPECT_EQ(t->checkmark, copy.Find("Mark")->GetComponent<Image>());
  EXPECT_TRUE(t->isOn());
  EXPECT_EQ(copy.GetComponent<RectTransform>()->sizeDelta.x, 300.0f);
  // Flipping the copy tests both directions: the original's listener stays silent and the
  // original's value stays on.
  t->SetIsOn(false);
  EXPECT_EQ(raised, 0);  // code listeners stay with the original
  EXPECT_TRUE(toggle.isOn());
}

// A press entry that passes the button itself passes the copy's own button in the copy,
// while its target outside stays the same.
TEST(UiCopy, EntriesPassingTheOriginalPassTheCopy) {
  Engine engine;
  Engine::CurrentScope current(engine);
  Object& root = engine.CreateObject("Root");
  auto& outside = root.AddComponent<Image>();
  Object& tpl = engine.CreateObject("Tpl", &root, false);
  auto& button = tpl.AddComponent<Button>();
  // Records the target and the argument of each call, to tell which button an entry passed on.
  std::vector<std::pair<Component*, Component*>> calls;
  // The button is the entry's argument and the image on Root its target. Unlike a valueChanged
  // listener, an entry is carried into the copy together with its handler.
  button.onPointerDown.Add(&outside, &button, [&](Component& target, Component* arg) {
    calls.push_back({&target, arg});
  });
  Object& copy = CopyUiObject(tpl, &root);
  copy.SetActive(true);
  copy.GetComponent<Button>()->onPointerDown.Raise();
  button.onPointerDown.Raise();
  // Two raises give two calls, so neither button also sets off the other's entry. The copy was
  // raised first and is therefore calls[0].
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::pair<Component*, Component*>{&outside, copy.GetComponent<Button>()}));
  EXPECT_EQ(calls[1], (std::pair<Component*, Component*>{&outside, &button}));
}

}  // namespace
}  // namespace zem::test
