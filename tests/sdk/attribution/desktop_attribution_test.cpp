// The attribution SDK stand-in: its switches, start, the conversion data it reports to a
// listener (and to none without one), its parser and this install's id.
#include "sdk/attribution/desktop_attribution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/store/store.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

using sdk::DesktopAttribution;

// Writes each callback into one list as a word and the text it came with, so a single comparison
// checks which callbacks ran, what they carried and in what order.
struct Listener : sdk::ConversionDataListener {
  std::vector<std::string> calls;
  void onConversionDataSuccess(const std::string& d) override { calls.push_back("success " + d); }
  void onConversionDataFail(const std::string& e) override { calls.push_back("fail " + e); }
  void onAppOpenAttribution(const std::string& d) override { calls.push_back("open " + d); }
  void onAppOpenAttributionFailure(const std::string& e) override { calls.push_back("openFail " + e); }
};

class AttributionStandInTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    attribution = &sdk::Attribution::UseStandIn(*engine);
    ASSERT_NE(attribution, nullptr);
  }
  // A script that does not parse fails the test with the parser's reason. ASSERT_TRUE leaves only
  // this helper, so the test body still goes on, with the script that was set before.
  void Script(const std::string& json) {
    std::string error;
    auto script = sdk::AttributionScript::FromJson(json, &error);
    ASSERT_TRUE(script) << error;
    attribution->SetScript(*script);
  }
  DesktopAttribution* attribution = nullptr;
  Listener listener;
};

TEST_F(AttributionStandInTest, ReportsAnOrganicInstallToItsListenerAfterStartOnTheRealClock) {
  Script(R"({"conversionSeconds": 1})");
  attribution->SetCollectAndroidId(true);
  attribution->SetCollectImei(true);
  attribution->SetIsDebug(true);
  attribution->Initialize("dev-key", "com.example.game", &listener);
  // Scale 0 stops scaled game time, so the report below can arrive only if its delay counts real
  // frame time.
  engine->SetTimeScale(0);
  attribution->Start();
  EXPECT_TRUE(attribution->started());
  EXPECT_TRUE(attribution->collectsAndroidId() && attribution->collectsImei() && attribution->isDebug());
  EXPECT_TRUE(attribution->hasDevKey());
  EXPECT_EQ(attribution->appId(), "com.example.game");
  // At 60 frames a second, 50 frames are 0.83 s, short of the scripted 1 s; the 15 after them
  // bring it to 1.08 s.
  Step(50);
  EXPECT_TRUE(listener.calls.empty());
  Step(15);
  ASSERT_EQ(listener.calls.size(), 1u);
  const std::string data = listener.calls[0].substr(std::string("success ").size());
  const auto map = attribution->ParseConversionData(data);
  EXPECT_EQ(map.at("status"), "organic");
  EXPECT_EQ(map.at("install_id"), attribution->InstallId());
  EXPECT_EQ(map.at("first_launch"), "true");
  for (const LogLine& line : Log::Captured()) EXPECT_EQ(line.text.find("dev-key"), std::string::npos) << line.text;
}

TEST_F(AttributionStandInTest, ScriptedFailureAndAppOpenReachTheListenerInOrder) {
  Script(R"({"conversionSeconds": 0, "conversion": "fail", "conversionError": "offline",
             "appOpenAttribution": "{\"link\": \"x\"}"})");
  attribution->Initialize("k", "app", &listener);
  attribution->Start();
  Step(3);
  // The app-open text arrives with its JSON escapes resolved but its spacing kept, and it comes
  // after the conversion result.
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"fail offline", "open {\"link\": \"x\"}"}));
}

TEST_F(AttributionStandInTest, WithoutAListenerNothingIsReportedAndAGoneListenerIsForgotten) {
  Script(R"({"conversionSeconds": 0})");
  attribution->Initialize("k", "app", nullptr);
  attribution->Start();
  Step(5);
  EXPECT_EQ(attribution->listener(), nullptr);

  auto second = std::make_unique<Engine>();
  Engine::CurrentScope current(*second);
  Log::SetStderr(false);
  KeyValueStore::OpenDefault((dataDir / "other.sqlite3").string());
  auto* other = &sdk::Attribution::UseStandIn(*second);
  sdk::AttributionScript soon;
  soon.conversionSeconds = 0.5f;
  other->SetScript(soon);
  {
    Listener gone;
    other->Initialize("k", "app", &gone);
    other->Start();
    other->RemoveConversionDataListener(&gone);
  }
  second->RunFrames(60);  // would call the listener that is gone
  EXPECT_EQ(other->listener(), nullptr);
}

TEST_F(AttributionStandInTest, StartBeforeInitializeStartsNothing) {
  attribution->Start();
  EXPECT_FALSE(attribution->started());
  EXPECT_TRUE(LogHas("attribution: started before it was initialized; nothing starts"));
}

TEST_F(AttributionStandInTest, LoggingOperationWritesTagAndText) {
  attribution->Log("didReceiveConversionData", "{}");
  EXPECT_TRUE(LogHas("attribution: didReceiveConversionData: {}"));
  ASSERT_EQ(attribution->Logged().size(), 1u);
  EXPECT_EQ(attribution->Logged()[0].first, "didReceiveConversionData");
}

TEST_F(AttributionStandInTest, InstallIdIsKeptInTheStoreAcrossRuns) {
  const std::string id = attribution->InstallId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(attribution->InstallId(), id);
  NewEngine();  // the next run, same data directory
  KeyValueStore::OpenDefault((dataDir / "store.sqlite3").string());
  EXPECT_EQ(sdk::Attribution::UseStandIn(*engine).InstallId(), id);
}

// A malformed or unexpected text gives an empty map, never a crash.
TEST(ConversionDataParser, MalformedTextGivesAnEmptyMap) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Balanced brackets under a key of a proper object: a check for an object at the top would let
  // this through, so the nesting depth itself must lead to the empty map.
  const std::string deepInObject = "{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  const std::string invalidUtf8 = "{\"a\": \"\xff\xfe\"}";
  // The text with the NUL passes its length, 3, since a plain C string would end at that first
  // byte. The failure message is cut to 40 characters so that the deep texts do not flood the
  // output.
  for (const std::string& text : {std::string(""), std::string("{"), std::string("not json"), std::string("[1, 2]"),
                                  std::string("\"text\""), std::string("42"), std::string("{\"a\": }"),
                                  std::string("{\"a\": 1,}"), std::string("\0{}", 3), deep, deepInObject, invalidUtf8})
    EXPECT_TRUE(sdk::ParseConversionDataText(text).empty()) << text.substr(0, 40);

  // Values that are not strings are kept as JSON text: 3 becomes "3", and the nested object
  // becomes {"y":null} without the space it was written with.
  const auto map =
      sdk::ParseConversionDataText(R"({"status": "Non-organic", "campaign": "spring", "clicks": 3, "x": {"y": null}})");
  EXPECT_EQ(map, (std::map<std::string, std::string>{
                     {"status", "Non-organic"}, {"campaign", "spring"}, {"clicks", "3"}, {"x", "{\"y\":null}"}}));
}

TEST(AttributionScript, BadScriptsNameTheirKey) {
  struct Case {
    const char* json;
    const char* says;
  };
  const Case cases[] = {
      {"nope", "not valid JSON"},
      {R"({"conversion": "maybe"})", "conversion: expected \"success\" or \"fail\""},
      {R"({"conversionSeconds": -2})", "conversionSeconds: expected a number of seconds"},
      {R"({"appOpenAttribution": 3})", "appOpenAttribution: expected a string or null"},
      {R"({"delay": 1})", "delay: unknown key"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(sdk::AttributionScript::FromJson(c.json, &error)) << c.json;
    // The error has to contain the expected words, not equal them, so the parser may add more
    // around them.
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " -> " << error;
  }
}

}  // namespace
}  // namespace zem::test
