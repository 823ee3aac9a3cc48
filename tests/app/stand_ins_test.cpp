// The session's stand-ins: built from the deployment settings the scene's services name, and a
// fresh engine's SDKs before anyone chooses them.
#include "app/stand_ins.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "sdk/social/social_sdk.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

class StandInsTest : public SceneTest {
 protected:
  // The folders come first because a file stream does not create them. The stream is a temporary,
  // so the text is flushed and the file closed before Write returns.
  void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // Counts over the whole capture, so a test that wants the errors of one step has to clear the
  // capture before it.
  int Errors() const {
    int n = 0;
    for (const LogLine& line : Log::Captured()) n += line.level == LogLevel::Error;
    return n;
  }
};

TEST_F(StandInsTest, TheSceneNamesTheSettingsFilesAndAnOverrideWinsForTheAds) {
  // The managers sit on child objects, so the lookup has to go below the top level of the scene.
  // The settings files themselves are not written here: only their paths are worked out, relative
  // to the scene's folder.
  Write(dataDir / "scene.json", R"({"objects": [{"name": "Services", "children": [
      {"name": "Ads", "components": [{"type": "VorbelAdvertisingManager", "SettingsFile": "settings/ads.json"}]},
      {"name": "Review", "components": [{"type": "VorbelReviewsManager", "SettingsFile": "settings/feedback.json"}]}
    ]}]})");
  const app::StandInFiles files = app::StandInFilesOf((dataDir / "scene.json").string(), "");
  EXPECT_EQ(files.ads, (dataDir / "settings" / "ads.json").string());
  EXPECT_EQ(files.feedback, (dataDir / "settings" / "feedback.json").string());
  // The override comes back exactly as given, not joined to the scene's folder.
  EXPECT_EQ(app::StandInFilesOf((dataDir / "scene.json").string(), "/elsewhere/ads.json").ads, "/elsewhere/ads.json");
  // A scene that cannot be read yields an empty path.
  EXPECT_TRUE(app::StandInFilesOf((dataDir / "missing.json").string(), "").ads.empty());
}

TEST_F(StandInsTest, TheScriptsOfTheSettingsConfigureTheStandInsTheEngineUses) {
  // One file carries both the ad script and the attribution script, each under its own key.
  Write(dataDir / "ads.json", R"({"ads": {"standIn": {"initializeSeconds": 0, "networkName": "From Settings"}},
                                  "attribution": {"standIn": {"conversionSeconds": 0}}})");
  Write(dataDir / "feedback.json", R"({"reviewStandIn": {"requestSeconds": 2, "launch": "fail"}})");
  const app::StandIns made =
      app::UseStandIns(*engine, {(dataDir / "ads.json").string(), (dataDir / "feedback.json").string()});
  EXPECT_EQ(made.ads.script().networkName, "From Settings");
  EXPECT_FLOAT_EQ(made.review.script().requestSeconds, 2);
  EXPECT_FALSE(made.review.script().launchSucceeds);
  // Addresses are compared, so the engine must hold the very objects returned, not copies with
  // equal scripts.
  EXPECT_EQ(sdk::Ads::StandIn(*engine), &made.ads);
  EXPECT_EQ(sdk::Attribution::StandIn(*engine), &made.attribution);
  EXPECT_EQ(sdk::Review::StandIn(*engine), &made.review);
  EXPECT_EQ(Errors(), 0);
}

// A script that does not read: one error line naming the file and the key, and the defaults.
TEST_F(StandInsTest, ABadScriptIsOneErrorLineAndTheStandInKeepsItsDefaults) {
  struct Case {
    const char* name;
    const char* ads;
    const char* feedback;
    const char* says;
  };
  // Each case spoils one script and leaves the other file an empty object, which must add no error
  // of its own.
  const Case cases[] = {
      {"BadAdScript", R"({"ads": {"standIn": {"loadSeconds": "soon"}}})", "{}",
       "ads.standIn.loadSeconds: expected a number"},
      {"BadAttributionScript", R"({"attribution": {"standIn": {"conversion": 1}}})", "{}",
       "attribution.standIn.conversion: expected"},
      {"BadReviewScript", "{}", R"({"reviewStandIn": {"launch": "maybe"}})", "reviewStandIn.launch"},
  };
  // Comparing with a default-built script keeps the test right if the default name changes.
  const sdk::AdScript adDefaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path ads = dataDir / (std::string(c.name) + "-ads.json");
    const fs::path feedback = dataDir / (std::string(c.name) + "-feedback.json");
    Write(ads, c.ads);
    Write(feedback, c.feedback);
    // Without this the second case would count the first one's error as well and see 2.
    Log::ClearCapture();
    const app::StandIns made = app::UseStandIns(*engine, {ads.string(), feedback.string()});
    // Stops the test here on a mismatch, since back() below needs at least one captured line.
    ASSERT_EQ(Errors(), 1);
    const std::string line = Log::Captured().back().text;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
    EXPECT_NE(line.find(std::string(c.name)), std::string::npos) << "names the file: " << line;
    EXPECT_EQ(made.ads.script().networkName, adDefaults.networkName);
    EXPECT_TRUE(made.review.script().launchSucceeds);
  }
}

// Reading an engine's SDKs chooses nothing: a fresh engine has the null implementations, and
// asking for them adds no system (only Use does, for the chosen one's frame tick).
TEST(FreshEngineSdks, AFreshEngineHasTheNullImplementationsAndReadingThemAddsNoSystem) {
  Engine engine;
  // Taken before any getter runs, so a system added by one of them shows up as a difference.
  const std::size_t systems = engine.systemCount();
  // A pointer cast gives null for any other type, so a wrong implementation fails the check
  // instead of throwing.
  EXPECT_NE(dynamic_cast<sdk::NullAds*>(&sdk::Ads::Of(engine)), nullptr);
  EXPECT_NE(dynamic_cast<sdk::NullAnalytics*>(&sdk::Analytics::Of(engine)), nullptr);
  EXPECT_NE(dynamic_cast<sdk::NullAttribution*>(&sdk::Attribution::Of(engine)), nullptr);
  EXPECT_NE(dynamic_cast<sdk::NullReview*>(&sdk::Review::Of(engine)), nullptr);
  EXPECT_NE(dynamic_cast<sdk::NullSocial*>(&sdk::Social::Of(engine)), nullptr);
  EXPECT_EQ(sdk::Ads::StandIn(engine), nullptr);
  EXPECT_EQ(engine.systemCount(), systems) << "a getter added a system";
  sdk::Ads::UseStandIn(engine);
  EXPECT_EQ(engine.systemCount(), systems + 1) << "the chosen implementation is ticked";
  EXPECT_EQ(&sdk::Ads::Of(engine), sdk::Ads::StandIn(engine));
  EXPECT_EQ(sdk::Ads::Of(engine).engine(), &engine) << "an implementation learns its engine";
}

}  // namespace
}  // namespace zem::test
