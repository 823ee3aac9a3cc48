// The privacy pages of the shipped scene, pressed as a player presses them: the HUD's
// settings button, the consent form's toggles and play button, the page flow; a refusal that
// holds into the next run; and pictures of the three pages at phone sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game_session.hpp"
#include "app/pictures.hpp"
#include "engine/core/engine.hpp"
#include "engine/device/links.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/consent/privacy/vorbel_privacy_ui.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr float kStep = 1.0f / 60.0f;

class PrivacySceneTest : public ::testing::Test {
 protected:
  void SetUp() override { dataDir = TempDir("privacy-scene"); }
  void TearDown() override {
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
  void Open(Screen screen = {}, const std::string& sub = "") {
    session.reset();
    app::SessionOptions o;
    o.dataDir = (dataDir / sub).string();
    o.logToStderr = false;
    o.screen = screen;
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    Frame(2);
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) session->engine().RunFrame(kStep);
  }
  Object* At(const std::string& path) const {
    Object* root = session->engine().Find("VorbelPrivacy");
    return root ? root->Find(path) : nullptr;
  }
  bool Shown(const std::string& path) const { return At(path) && At(path)->activeInHierarchy(); }
  // A finger's tap on the middle of an object's rect, as the bot and a player tap.
  void Tap(Object* target) {
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->activeInHierarchy()) << target->Path() << " is not shown";
    const Vec2 p = target->GetComponent<RectTransform>()->ScreenRect().center();
    Input::Of(session->engine()).InjectTouchDown(0, p);
    Frame();
    Input::Of(session->engine()).InjectTouchUp(0);
    Frame();
  }
  void Tap(const std::string& path) { Tap(At(path)); }
  void TapSettingsButton() { Tap(session->engine().Find("Canvas")->Find("PrivacySettings")); }
  // As the manager does when the ad SDK says the form applies.
  void ShowConsent() {
    auto* ui = At("PrivacyCanvas")->GetComponent<VorbelSDK::VorbelPrivacyUI>();
    ASSERT_NE(ui, nullptr);
    ui->ShowConsent();
    Frame();
  }

  fs::path dataDir;
  std::unique_ptr<app::GameSession> session;
};

TEST_F(PrivacySceneTest, SettingsButtonInTheHudOpensManageData) {
  Open();
  EXPECT_FALSE(Shown("PrivacyCanvas"));
  TapSettingsButton();
  EXPECT_TRUE(Shown("PrivacyCanvas/ManageData"));
  EXPECT_FALSE(Shown("PrivacyCanvas/ConsentForm"));
  // The partners of the scene, in its order, below the switches.
  auto* partners = At("PrivacyCanvas/ManageData/Card/Partners");
  ASSERT_EQ(partners->children().size(), 3u);
  EXPECT_EQ(partners->children()[1]->GetComponentInChildren<Text>()->text, "Zem Test Network Privacy Policy");
  EXPECT_EQ(partners->children()[2]->GetComponentInChildren<Text>()->text, "Zem Analytics Privacy Policy");
  // Links go through the recording opener headless.
  Tap("PrivacyCanvas/ManageData/Card/SupportLink");
  Tap(partners->children()[2]);
  ASSERT_NE(Device::RecordedLinks(session->engine()), nullptr);
  EXPECT_EQ(Device::RecordedLinks(session->engine())->runs,
            (std::vector<std::vector<std::string>>{
                {"xdg-open", "mailto:privacy@zem-games.example?subject=Zem%20Games%20GDPR"},
                {"xdg-open", "https://analytics.zem-games.example/privacy"}}));
  Tap("PrivacyCanvas/ManageData/Card/Close");
  EXPECT_FALSE(Shown("PrivacyCanvas"));
}

// How a bot accepts the form: tap Age16, then Agree, then Play.
TEST_F(PrivacySceneTest, FormIsAcceptedByTappingBothTogglesThenPlay) {
  Open();
  ShowConsent();
  ASSERT_TRUE(Shown("PrivacyCanvas/ConsentForm"));
  sdk::DesktopAds* ads = sdk::Ads::StandIn(session->engine());
  Tap("PrivacyCanvas/ConsentForm/Card/Play");  // locked
  EXPECT_TRUE(Shown("PrivacyCanvas/ConsentForm"));
  // The line asking for both ticks stays while one is missing and goes with the second.
  const std::string hint = "PrivacyCanvas/ConsentForm/Card/Hint";
  EXPECT_TRUE(Shown(hint));
  Tap("PrivacyCanvas/ConsentForm/Card/Age16");
  EXPECT_TRUE(Shown(hint));
  Tap("PrivacyCanvas/ConsentForm/Card/Agree");
  EXPECT_FALSE(Shown(hint));
  Tap("PrivacyCanvas/ConsentForm/Card/Agree");
  EXPECT_TRUE(Shown(hint)) << "unticked again: asked again";
  Tap("PrivacyCanvas/ConsentForm/Card/Agree");
  EXPECT_FALSE(Shown(hint));
  EXPECT_TRUE(At("PrivacyCanvas/ConsentForm/Card/Age16")->GetComponent<Toggle>()->isOn());
  EXPECT_TRUE(At("PrivacyCanvas/ConsentForm/Card/Agree")->GetComponent<Toggle>()->isOn());
  Tap("PrivacyCanvas/ConsentForm/Card/Play");
  EXPECT_FALSE(Shown("PrivacyCanvas"));
  EXPECT_TRUE(ads->HasUserConsent());
}

// Refused in the settings, kept by the analytics stand-in: the next run's level start is
// not submitted, neither in memory nor in analytics.jsonl.
TEST_F(PrivacySceneTest, AnalyticsRefusedInTheSettingsSubmitsNothingNextRun) {
  Open();
  TapSettingsButton();
  Tap("PrivacyCanvas/ManageData/Card/Analytics");
  EXPECT_EQ(KeyValueStore::Default().GetInt("AnalyticsTracking", -1), 0);
  Tap("PrivacyCanvas/ManageData/Card/Close");
  ASSERT_TRUE(Shown("PrivacyCanvas/FixSettings"));
  Tap("PrivacyCanvas/FixSettings/Card/Confirm");
  EXPECT_FALSE(Shown("PrivacyCanvas"));
  EXPECT_FALSE(session->analytics()->EventSubmissionEnabled());
  session.reset();

  auto lines = [&] {
    std::ifstream in(dataDir / "analytics.jsonl");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  };
  const int before = lines();
  EXPECT_GT(before, 0);  // the first run's level start, before the refusal
  Open();
  Frame(30);
  EXPECT_TRUE(session->analytics()->Events().empty());
  session.reset();
  EXPECT_EQ(lines(), before);
}

// Pictures of the three pages at both phone sizes, for a person to look at: written to
// $ZEM_PRIVACY_SHOTS when set, else to a temporary directory.
TEST_F(PrivacySceneTest, PicturesOfThePages) {
  const char* keep = std::getenv("ZEM_PRIVACY_SHOTS");
  const fs::path out = keep && *keep ? fs::path(keep) : dataDir / "shots";
  fs::create_directories(out);
  for (Screen screen : {Screen{540, 960}, Screen{1080, 1920}, Screen{1080, 2400}}) {
    const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height);
    Open(screen, size);  // a fresh install at each size; the pictures go before the session
    app::Pictures pictures(session->engine(), nullptr);
    auto take = [&](const std::string& name) {
      std::string error;
      const fs::path path = out / ("privacy-" + name + "-" + size + ".png");
      ASSERT_TRUE(pictures.Take(path.string(), &error)) << error;
      EXPECT_EQ(pictures.Flush(), "");
      EXPECT_GT(fs::file_size(path), 1000u);
    };
    take("hud");
    ShowConsent();
    Tap("PrivacyCanvas/ConsentForm/Card/Age16");
    take("consent");
    // The veil over the game takes presses, the HUD's settings button included: the form's
    // own link leads to the settings.
    TapSettingsButton();
    EXPECT_TRUE(Shown("PrivacyCanvas/ConsentForm"));
    EXPECT_FALSE(Shown("PrivacyCanvas/ManageData"));
    Tap("PrivacyCanvas/ConsentForm/Card/ManageLink");
    take("manage");
    Tap("PrivacyCanvas/ManageData/Card/Advertising");
    Tap("PrivacyCanvas/ManageData/Card/Close");
    ASSERT_TRUE(Shown("PrivacyCanvas/FixSettings"));
    take("fix");
  }
}

}  // namespace
}  // namespace zem::test
