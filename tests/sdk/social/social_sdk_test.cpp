#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "scene_test.hpp"
#include "sdk/social/social_sdk.hpp"

namespace zem::test {
namespace {

using sdk::DesktopSocial;
using sdk::SocialSettings;

class SocialSdkTest : public SceneTest {
 protected:
  // Each call overwrites the same file, so a path returned earlier then leads to the new text. The
  // stream is a temporary that closes at the end of its statement, so the text is on disk before
  // the path is returned.
  std::string Write(const std::string& text) {
    const auto path = dataDir / "social.json";
    std::ofstream(path) << text;
    return path.string();
  }
};

TEST_F(SocialSdkTest, SettingsFileChoosesTheOutcome) {
  SocialSettings s;
  std::string why;
  ASSERT_TRUE(sdk::LoadSocialSettings(
      Write(R"({"init": "fail", "initDelaySeconds": 2, "initializedAtStart": true, "coverAfterSeconds": 1,
                "coverSeconds": 4})"),
      s, &why))
      << why;
  EXPECT_EQ(s.initOutcome, SocialSettings::InitOutcome::Fail);
  EXPECT_FLOAT_EQ(s.initDelaySeconds, 2);
  EXPECT_TRUE(s.initializedAtStart);
  EXPECT_FLOAT_EQ(s.coverAfterSeconds, 1);
  EXPECT_FLOAT_EQ(s.coverSeconds, 4);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"[1]", "expected one JSON object"},
      {R"({"init": "maybe"})", "init: expected"},
      {R"({"initDelaySeconds": "soon"})", "initDelaySeconds: expected a number"},
      {R"({"initializedAtStart": 1})", "initializedAtStart: expected true or false"},
      {R"({"colour": 1})", "unknown key \"colour\""},
      {"{", "expected one JSON object"},
  };
  for (const auto& [text, message] : bad) {
    SocialSettings kept;
    // A marker value: it must still be 7 after the refusal, even where the bad key is
    // initDelaySeconds itself.
    kept.initDelaySeconds = 7;
    EXPECT_FALSE(sdk::LoadSocialSettings(Write(text), kept, &why)) << text;
    EXPECT_NE(why.find(message), std::string::npos) << why;
    EXPECT_FLOAT_EQ(kept.initDelaySeconds, 7) << "a refused file changes nothing";
  }
  EXPECT_FALSE(sdk::LoadSocialSettings((dataDir / "none.json").string(), s, &why));
}

TEST_F(SocialSdkTest, InitialisationEndsAfterItsDelayOnRealTimeOrNever) {
  for (auto outcome : {SocialSettings::InitOutcome::Succeed, SocialSettings::InitOutcome::Never}) {
    SocialSettings s;
    s.initOutcome = outcome;
    // 0.25 s is 15 frames: the first Step(10) stops short of it and the second goes past it.
    s.initDelaySeconds = 0.25f;
    DesktopSocial* social = &sdk::Social::UseStandIn(*engine, s);
    ASSERT_NE(social, nullptr);
    int completed = 0;
    std::vector<bool> shown;
    social->Init([&] { ++completed; }, [&](bool on) { shown.push_back(on); });
    EXPECT_EQ(completed, 0) << "never inside the call";
    engine->SetTimeScale(0);  // a frozen game does not hold the SDK up
    Step(10);
    EXPECT_EQ(completed, 0);
    Step(10);
    const bool ends = outcome == SocialSettings::InitOutcome::Succeed;
    EXPECT_EQ(completed, ends ? 1 : 0);
    EXPECT_EQ(social->IsInitialized(), ends);
    // The 30 frames that follow are 0.5 s, twice the delay, so an initialisation started anew
    // would have raised the count by then.
    social->Init([&] { ++completed; }, {});  // again: nothing new starts
    Step(30);
    EXPECT_EQ(completed, ends ? 1 : 0);
    EXPECT_TRUE(shown.empty());
    engine->SetTimeScale(1);
  }
}

}  // namespace
}  // namespace zem::test
