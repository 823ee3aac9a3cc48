// The default game with every service in it, played headless: the start-up order in the log,
// the consent form first (accepted by the bot through its boxes and PLAY, or refused on the
// manage-data page by a player), interstitials between levels, the analytics file, a second
// run on the same data, and the A/B value that starts the overlay instead of ads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ad_lines.hpp"
#include "app/autoplay_bot.hpp"
#include "app/consent_wait.hpp"
#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/timeline.hpp"
#include "engine/data/json_lines.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/objects/zem_trash.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = sdk::DesktopAds::Request::Kind;

constexpr int kPlayedLevels = 5;
constexpr double kAdInterval = 12;

std::vector<std::string> ReadLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The first of `expected` at or after `from` in text, each after the one before; "" when all
// were found in that order, else the first one missing.
std::string MissingInOrder(const std::string& text, const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& e : expected) {
    const std::size_t found = text.find(e, at);
    if (found == std::string::npos) return e;
    at = found + e.size();
  }
  return "";
}

// The level progressions of analytics.jsonl: "1 Start", "1 Complete", ...
std::vector<std::string> Progressions(const fs::path& file) {
  std::vector<std::string> out;
  const data::JsonLines lines = data::ReadJsonLines(file.string());
  EXPECT_EQ(lines.torn, 0) << file;
  for (const json& e : lines.values) {
    if (e.value("kind", "") == "progression" && e["p1"].is_null())
      out.push_back(e["p0"].get<std::string>() + " " + e["status"].get<std::string>());
  }
  return out;
}

std::vector<std::string> PairsFor(int first, int last) {
  std::vector<std::string> out;
  for (int level = first; level <= last; ++level) {
    out.push_back(std::to_string(level) + " Start");
    out.push_back(std::to_string(level) + " Complete");
  }
  return out;
}

class ProductTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = TempDir("product");
    remoteConfig = dataDir / "remote_config.json";
    WriteRemoteConfig(json{{"ads", "ads"}, {"minAdsTime", std::to_string(int(kAdInterval))}});
    // The shipped ad settings, with the consent dialog applying to the player.
    consentApplies = app::DefaultDataFile("settings/scenarios/consent_applies.json");
    ASSERT_FALSE(consentApplies.empty());
  }
  void TearDown() override {
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  void WriteRemoteConfig(const json& values) { std::ofstream(remoteConfig) << values.dump(); }

  app::AppOptions Run(int levels, const std::string& tag) {
    app::AppOptions o;
    o.headless = true;
    o.autoplay = levels;
    o.dataDir = dataDir.string();
    o.report = (dataDir / (tag + "_report.json")).string();
    o.timeline = (dataDir / (tag + "_timeline.jsonl")).string();
    o.remoteConfigFile = remoteConfig.string();
    // Later than the rewarded videos' first load, so that the log's order is the same each run.
    o.remoteConfigDelay = 3.0f;
    o.adsSettingsFile = consentApplies.string();
    return o;
  }

  void Open(const std::string& adsSettings) {
    app::SessionOptions o;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.captureLog = true;
    o.captureTimeline = true;
    o.remoteConfigFile = remoteConfig.string();
    o.remoteConfigDelay = 0.1f;
    o.adsSettingsFile = adsSettings;
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    ads = sdk::Ads::StandIn(engine());
    ASSERT_NE(ads, nullptr);
  }

  Engine& engine() { return session->engine(); }
  Object* Find(const std::string& path) { return engine().Find(path); }
  bool Shown(const std::string& path) {
    Object* o = Find(path);
    return o && o->activeInHierarchy();
  }

  // Runs frames until pred holds (at most limit frames); false if it never did.
  template <class Pred>
  bool RunUntil(Pred pred, int limit = 600) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return true;
      engine().RunFrame(kFrameDelta);
    }
    return pred();
  }

  // A finger's tap on the middle of a widget, through the input system as a player's.
  void Tap(const std::string& path) {
    Object* o = Find(path);
    ASSERT_NE(o, nullptr) << path;
    ASSERT_TRUE(o->activeInHierarchy()) << path;
    const Vec2 p = o->GetComponent<RectTransform>()->ScreenRect().center();
    Input& input = engine().System<Input>();
    input.InjectTouchDown(0, p);
    engine().RunFrames(3, kFrameDelta);
    input.InjectTouchUp(0);
    engine().RunFrames(3, kFrameDelta);
  }

  // The bot plays `levels` levels; counts the frames in which scaled time stood still.
  void Play(int levels) {
    app::AutoplayBot bot(engine(), levels);
    for (int i = 0; i < kMaxPlayFrames && !bot.done() && !bot.failed(); ++i) {
      bot.BeforeFrame();
      engine().RunFrame(kFrameDelta);
      if (engine().clock().frameDeltaTime <= 0) ++stillFrames;
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    ASSERT_TRUE(bot.done());
  }

  fs::path dataDir, remoteConfig, consentApplies;
  std::unique_ptr<app::GameSession> session;
  sdk::DesktopAds* ads = nullptr;
  int stillFrames = 0;
};

// The whole product as a player meets it, twice on the same data: the first run's log in the
// start-up order, the consent form before any ad and accepted through the UI with play held
// behind it, paced interstitials, every level's Start and Complete; the second run counts on.
TEST_F(ProductTest, FirstAndSecondRunWithEveryService) {
  app::AppOptions o = Run(kPlayedLevels, "first");
  std::ostringstream out, err;
  ASSERT_EQ(app::RunApp(o, out, err), 0) << err.str();

  const json report = ReadJsonFile(o.report);
  EXPECT_EQ(report["levels_completed"], kPlayedLevels);
  EXPECT_EQ(report["consent"], "accepted");
  EXPECT_EQ(report["ad_user_consent"], true);
  EXPECT_EQ(report["analytics_submission"], true);
  EXPECT_EQ(report["rewarded_shown"], 0);

  const std::string log = ReadFileText(dataDir / "zem-cleaner.log");
  const std::vector<std::string> startup = {
      // creation hooks
      "VorbelPrivacyManager: the consent form is decided once the ad SDK is initialized",
      "Vorbel AB Test : waiting for the remote configuration",
      "<b>[VorbelFeedbackManager]</b> the country look-up is off",
      "analytics: initialized",
      // start notifications
      "VorbelAdvertisingManager: initializing the ad SDK",
      "<b>[VorbelSessionManager]</b> Session Count : 1",
      "VorbelAutoReview: registered with the session tracker",
      "EVT: main:start_trash",
      // the ad SDK initialized
      "ads: initialized",
      "SHOWING CONSENT PROMPT",
      "attribution: started",
      // the consent answered through the form
      "autoplay: accepting the consent form",
      "GRANTING ADVERTISING CONSENT",
      "privacy pages closed: play goes on",
      "ads: test rewarded",
      // the remote configuration ready
      "VorbelAnalyticsManager.OnRemoteConfigsReady raised",
      "Vorbel AB Test : Variation 'ads'",
      "ads: test interstitial",
      "ads: test banner",
      "ads: showing a test interstitial",
  };
  EXPECT_EQ(MissingInOrder(log, startup), "") << log.substr(0, 4000);
  EXPECT_EQ(log.find("[error]"), std::string::npos) << log;

  // The consent form came up once, before any ad; scaled time stood still behind it and the
  // room heard nothing.
  const std::vector<std::string> lines = ReadLines(o.timeline);
  long long formFrame = -1, heldFrame = -1, goesOnFrame = -1;
  double heldGame = -1, goesOnGame = -1;
  int hubWhileHeld = 0, forms = 0;
  for (const std::string& line : lines) {
    const json j = json::parse(line);
    const std::string kind = j["kind"], text = j.value("text", "");
    if (kind == "consent" && text == "consent form shown") ++forms, formFrame = j["frame"];
    if (kind == "consent" && text == "play held") heldFrame = j["frame"], heldGame = j["game"];
    if (kind == "consent" && text == "play goes on") goesOnFrame = j["frame"], goesOnGame = j["game"];
    // From the frame after the form came up (in its own frame, a drop already in the air may
    // still land).
    if (kind == "hub" && heldFrame >= 0 && j["frame"] > heldFrame && goesOnFrame < 0) ++hubWhileHeld;
  }
  EXPECT_EQ(forms, 1);
  ASSERT_GE(heldFrame, 0);
  ASSERT_GT(goesOnFrame, heldFrame);
  EXPECT_DOUBLE_EQ(goesOnGame, heldGame);
  EXPECT_EQ(hubWhileHeld, 0);
  EXPECT_LT(log.find("SHOWING CONSENT PROMPT"), log.find("ads: showing a test")) << "the form before the first ad";
  EXPECT_LT(log.find("SHOWING CONSENT PROMPT"), log.find("ads: test banner"));

  // Interstitials between levels, paced, each closed, play held until the close.
  const AdLines a = ReadAdLines(lines);
  ASSERT_GE(a.shownAt.size(), 1u);
  EXPECT_EQ(report["interstitials_shown"], a.shownAt.size());
  EXPECT_EQ(a.closedAt.size(), a.shownAt.size());
  ExpectPaced(a, kAdInterval);
  ASSERT_GE(a.askedAt.size(), 1u);
  EXPECT_GE(a.askedAt.front(), kAdInterval - kFrameSlack) << "none before the pacing interval";
  for (const Hold& h : a.holds) EXPECT_EQ(h.hubActions, 0);

  EXPECT_EQ(Progressions(dataDir / "analytics.jsonl"), PairsFor(1, kPlayedLevels));

  // The second run on the same data: the counts go on, the SDK keeps the consent, so the form
  // stays away, and the level counter carries on (past the fifth template, back to the first).
  o = Run(1, "second");
  ASSERT_EQ(app::RunApp(o, out, err), 0) << err.str();
  const json second = ReadJsonFile(o.report);
  EXPECT_EQ(second["levels_completed"], 1);
  EXPECT_EQ(second["consent"], "not shown");
  EXPECT_EQ(second["ad_user_consent"], true);
  const std::string log2 = ReadFileText(dataDir / "zem-cleaner.log");
  EXPECT_NE(log2.find("<b>[VorbelSessionManager]</b> Session Count : 2"), std::string::npos) << log2.substr(0, 3000);
  EXPECT_NE(log2.find("no consent form: the ad SDK holds the player's consent already"), std::string::npos);
  std::vector<std::string> both = PairsFor(1, kPlayedLevels);
  both.push_back("1 Start");
  both.push_back("1 Complete");
  EXPECT_EQ(Progressions(dataDir / "analytics.jsonl"), both);
}

// A player who opens the manage-data page from the consent form and switches both kinds of
// tracking off: the ad SDK's consent stays false (non-personalised ads) and analytics
// submission off, in this run and the next, and the form does not come back.
TEST_F(ProductTest, RefusalInThePrivacySettingsHoldsInLaterRuns) {
  Open(consentApplies.string());
  ASSERT_TRUE(RunUntil([&] { return Shown("VorbelPrivacy/PrivacyCanvas/ConsentForm"); })) << "no consent form";

  // Behind the form the game waits: scaled time stands still and a press on a trash item (as
  // the bot would press it) lifts nothing.
  const double game = engine().clock().time;
  Zem_Main* main = session->main();
  const auto items = main->level()->GetComponentsInChildren<Zem_Trash>();
  ASSERT_FALSE(items.empty());
  const Vec3 at = Camera::main()->WorldToScreenPoint(items.front()->transform().position());
  Input& input = engine().System<Input>();
  input.InjectTouchDown(0, {at.x, at.y});
  engine().RunFrames(30, kFrameDelta);
  EXPECT_EQ(main->dragged(), nullptr);
  input.InjectTouchUp(0);
  engine().RunFrames(3, kFrameDelta);
  EXPECT_EQ(engine().clock().time, game);

  Tap("VorbelPrivacy/PrivacyCanvas/ConsentForm/Card/ManageLink");
  ASSERT_TRUE(Shown("VorbelPrivacy/PrivacyCanvas/ManageData"));
  Tap("VorbelPrivacy/PrivacyCanvas/ManageData/Card/Analytics");
  Tap("VorbelPrivacy/PrivacyCanvas/ManageData/Card/Advertising");
  Tap("VorbelPrivacy/PrivacyCanvas/ManageData/Card/Close");
  ASSERT_TRUE(Shown("VorbelPrivacy/PrivacyCanvas/FixSettings"));
  Tap("VorbelPrivacy/PrivacyCanvas/FixSettings/Card/Confirm");
  EXPECT_FALSE(Shown("VorbelPrivacy/PrivacyCanvas"));
  EXPECT_FALSE(ads->HasUserConsent());
  EXPECT_FALSE(sdk::Analytics::Of(engine()).EventSubmissionEnabled());
  EXPECT_EQ(app::ConsentSeen::Of(engine()).shown, 1);

  // Only the first level's start was submitted, before the form came up.
  const std::vector<std::string> before = {"1 Start"};
  Play(1);
  EXPECT_GT(engine().clock().time, game) << "play went on once the pages closed";
  EXPECT_FALSE(ads->HasUserConsent());
  session.reset();
  EXPECT_EQ(Progressions(dataDir / "analytics.jsonl"), before) << "nothing submitted after the refusal";

  // The next run: the SDKs start from what they were told; the form stays away.
  Open(consentApplies.string());
  EXPECT_FALSE(ads->HasUserConsent());
  EXPECT_FALSE(sdk::Analytics::Of(engine()).EventSubmissionEnabled());
  Play(1);
  EXPECT_EQ(app::ConsentSeen::Of(engine()).shown, 0);
  EXPECT_EQ(CapturedLinesWith("no consent form: the player refused advertising tracking"), 1);
  EXPECT_FALSE(ads->HasUserConsent());
  session.reset();
  EXPECT_EQ(Progressions(dataDir / "analytics.jsonl"), before);
}

// The A/B value "oskin": the overlay's Initialize runs and stops at its first step on the
// desktop with its one error line; interstitials were never started, so play never waits.
TEST_F(ProductTest, OskinStartsTheOverlayAndNoInterstitials) {
  WriteRemoteConfig(json{{"ads", "oskin"}, {"minAdsTime", std::to_string(int(kAdInterval))}});
  Open("");
  Play(kPlayedLevels);
  EXPECT_EQ(stillFrames, 0) << "scaled time never stopped";

  const AdLines a = ReadAdLines(Timeline::Lines(engine()));
  EXPECT_TRUE(a.shownAt.empty());
  EXPECT_TRUE(a.holds.empty());
  EXPECT_TRUE(ads->Requests(Kind::ShowInterstitial).empty());
  ASSERT_GE(a.askedAt.size(), 1u) << "the breaks asked";
  EXPECT_EQ(CapturedLinesWith("interstitials were not started, nothing waits"), int(a.askedAt.size()));
  int errors = 0;
  for (const LogLine& l : Log::Captured()) errors += l.level == LogLevel::Error;
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(CapturedLinesWith("Vorbel AB Test : Variation 'oskin'"), 1);
  EXPECT_EQ(CapturedLinesWith("Initialize: setting the overlay side failed, so the overlay is not started"), 1);
}

// An ad settings file that is not there, or a scene with no ad manager to give it to: the
// game does not start, and says why.
TEST_F(ProductTest, AdSettingsThatCannotBeUsedAreRefusedAtTheStart) {
  const fs::path noAds = dataDir / "no_ads.json";
  std::ofstream(noAds) << R"({"objects": [{"name": "Game", "components": [{"type": "Zem_Main"}]}]})";
  struct Case {
    std::string scene, settings, message;
  };
  const std::vector<Case> cases = {
      {"", (dataDir / "missing.json").string(), "missing.json: no such ad settings file"},
      {noAds.string(), consentApplies.string(), "no ad manager (VorbelAdvertisingManager) to give the ad settings"},
  };
  for (const Case& c : cases) {
    app::SessionOptions o;
    o.scenePath = c.scene;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.adsSettingsFile = c.settings;
    std::string error;
    EXPECT_EQ(app::GameSession::Open(o, &error), nullptr) << c.settings;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zem::test
