// The stand-in's start-up and remote configuration: read from a file after the delay,
// fetched from a local server and kept for a start without network, unusable documents,
// values by key, and ad impressions.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/device/device.hpp"
#include "engine/store/store.hpp"
#include "local_server.hpp"
#include "scene_test.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace zem::sdk {
namespace {

// Sets only the file and the delay; the url keeps its default, so the source is one or the other.
RemoteConfigSource FromFile(std::string file, float delay) {
  RemoteConfigSource s;
  s.file = std::move(file);
  s.readyDelaySeconds = delay;
  return s;
}

RemoteConfigSource FromUrl(std::string url, float delay) {
  RemoteConfigSource s;
  s.url = std::move(url);
  s.readyDelaySeconds = delay;
  return s;
}

class RemoteConfigTest : public test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    UseStandIn();
  }
  // Resetting the server here ends it while servedMutex and served still exist. Left to the
  // destructor, they would go first, being declared after it, although the server's handler uses
  // both.
  void TearDown() override {
    SceneTest::TearDown();
    server.reset();
  }

  // A fresh stand-in for the engine, counting its updated notifications.
  DesktopAnalytics& UseStandIn() {
    Analytics::Use(*engine, std::make_unique<DesktopAnalytics>());
    sdk = &Analytics::UseStandIn(*engine);
    updates = 0;
    sdk->RemoteConfigsUpdated().Subscribe([this] { ++updates; });
    return *sdk;
  }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = dataDir / name;
    // Binary mode writes the bytes unchanged. The stream is a temporary, closed at the end of this
    // statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  void Start(RemoteConfigSource source) {
    // The source goes in before Initialize, because the first start is the one that counts: a
    // second changes nothing.
    sdk->SetRemoteConfigSource(std::move(source));
    sdk->Initialize();
  }

  // Frames until pred holds (a web fetch runs on real time); bounded by the wall clock.
  bool RunUntil(const std::function<bool()>& pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred() && std::chrono::steady_clock::now() < until) {
      Step();
      // Leaves the fetch some real time between frames instead of spinning through them.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asks once more, so a condition that became true just as the 20 s ran out still counts.
    return pred();
  }

  // Counts everything captured since the last ClearCapture, so tests clear first when they expect
  // an exact number.
  int Errors() const {
    int n = 0;
    for (const LogLine& l : Log::Captured()) n += l.level == LogLevel::Error;
    return n;
  }

  // A local server answering /config with the current text of `served`.
  void Serve() {
    server = std::make_unique<test::LocalServer>();
    // The handler runs on the server's own thread, so the text is read under the same lock
    // SetServed writes it under.
    server->server.Get("/config", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(servedMutex);
      res.set_content(served, "application/json");
    });
    ASSERT_TRUE(server->Start());
  }
  void SetServed(const std::string& text) {
    std::lock_guard lock(servedMutex);
    served = text;
  }

  DesktopAnalytics* sdk = nullptr;
  int updates = 0;
  std::unique_ptr<test::LocalServer> server;
  std::mutex servedMutex;
  std::string served;
};

TEST_F(RemoteConfigTest, FileIsReadAfterTheDelayAndValuesReadByKey) {
  const std::string file =
      WriteFile("rc.json", R"({"ads": "oskin", "empty": "", "minAdsTime": 30, "flags": {"a": true}})");
  Start(FromFile(file, 1.0f));
  // Initialized at once, even though the configuration still waits for its delay: the two states
  // are separate.
  EXPECT_TRUE(sdk->IsInitialized());
  Step(57, 1.0f / 60);  // 0.95 s of real time
  EXPECT_FALSE(sdk->IsRemoteConfigsReady());
  EXPECT_EQ(sdk->GetRemoteConfigsContentAsString(), "");
  EXPECT_EQ(sdk->GetRemoteConfigsValueAsString("ads", std::nullopt), std::nullopt);
  // Together 61 frames, or 1.017 s, just past the delay of one second.
  Step(4, 1.0f / 60);
  EXPECT_TRUE(sdk->IsRemoteConfigsReady());
  EXPECT_EQ(updates, 1);
  // The content is the parsed document written out again: keys sorted, spaces gone. It is not the
  // text of the file.
  EXPECT_EQ(sdk->GetRemoteConfigsContentAsString(), R"({"ads":"oskin","empty":"","flags":{"a":true},"minAdsTime":30})");

  struct Case {
    const char* key;
    std::optional<std::string> def, expected;
  };
  // Strings come back without quotes, while other values come back as their JSON text: 30 as "30",
  // the object in compact form. The default is used only for a key that is absent.
  const Case cases[] = {
      {"ads", std::nullopt, "oskin"},          {"empty", std::nullopt, ""},  // present and empty is not absent
      {"minAdsTime", std::nullopt, "30"},      {"flags", std::nullopt, R"({"a":true})"},
      {"missing", std::nullopt, std::nullopt}, {"missing", "fallback", "fallback"},
  };
  for (const Case& c : cases) EXPECT_EQ(sdk->GetRemoteConfigsValueAsString(c.key, c.def), c.expected) << c.key;

  Step(120);
  EXPECT_EQ(updates, 1);  // read once
  sdk->Initialize();      // a second start changes nothing
  Step(120);
  EXPECT_EQ(updates, 1);
}

TEST_F(RemoteConfigTest, UnusableDocumentIsOneErrorLineAndThePreviousContentStays) {
  ASSERT_TRUE(sdk->SetRemoteConfigContent(R"({"ads": "ads"})"));
  const std::string before = sdk->GetRemoteConfigsContentAsString();
  // Correctly balanced, but nested 100000 deep: it must be refused with an error line like the
  // others.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Some of these are valid JSON but not an object, such as the list and the lone string; the last
  // holds bytes that are not valid UTF-8.
  const std::string bad[] = {"not json", "[1, 2]", "\"ads\"", "{\"ads\": ", "", deep, "{\"a\": \"\xff\xfe\"}"};
  for (const std::string& doc : bad) {
    Log::ClearCapture();
    EXPECT_FALSE(sdk->SetRemoteConfigContent(doc)) << doc.substr(0, 20);
    EXPECT_EQ(Errors(), 1) << doc.substr(0, 20);
    EXPECT_EQ(Log::Captured().size(), 1u);
    EXPECT_EQ(sdk->GetRemoteConfigsContentAsString(), before);
  }
  // Only the first, accepted document notified; the seven refused ones did not.
  EXPECT_EQ(updates, 1);

  // From a file at start-up: the one error line, and no configuration at all.
  UseStandIn();
  Log::ClearCapture();
  // The key has no quotes, so the file is there and can be read but does not parse.
  Start(FromFile(WriteFile("bad.json", "{ads: 1}"), 0));
  Step(3);
  EXPECT_EQ(Errors(), 1);
  EXPECT_FALSE(sdk->IsRemoteConfigsReady());
  EXPECT_EQ(updates, 0);

  UseStandIn();
  Log::ClearCapture();
  Start(FromFile((dataDir / "missing.json").string(), 0));
  Step(3);
  EXPECT_EQ(Errors(), 1);
  EXPECT_FALSE(sdk->IsRemoteConfigsReady());
}

TEST_F(RemoteConfigTest, FetchedConfigurationIsKeptForAStartWithoutNetwork) {
  Serve();
  SetServed(R"({"ads": "adsoskin"})");
  const RemoteConfigSource source = FromUrl(server->Url("/config"), 0.5f);
  Start(source);
  Step(20);
  EXPECT_FALSE(sdk->IsRemoteConfigsReady());  // not before the delay
  ASSERT_TRUE(RunUntil([&] { return sdk->IsRemoteConfigsReady(); }));
  EXPECT_EQ(sdk->GetRemoteConfigsValueAsString("ads", std::nullopt), "adsoskin");
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(KeyValueStore::Default().GetString(DesktopAnalytics::kKeptRemoteConfigKey), R"({"ads":"adsoskin"})");

  // The next run (a new engine on the same data directory) starts with the server down: the
  // kept configuration is used.
  server->Stop();
  NewEngine();
  Log::SetStderr(false);
  Device::SetDataDirectory(dataDir.string());
  UseStandIn();
  Log::ClearCapture();
  Start(source);
  ASSERT_TRUE(RunUntil([&] { return sdk->IsRemoteConfigsReady(); }));
  EXPECT_EQ(sdk->GetRemoteConfigsValueAsString("ads", std::nullopt), "adsoskin");
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(RemoteConfigTest, MalformedFetchedDocumentKeepsTheKeptConfiguration) {
  // Stands for what an earlier run stored, without having to fetch it first.
  KeyValueStore::Default().SetString(DesktopAnalytics::kKeptRemoteConfigKey, R"({"ads":"ads"})");
  Serve();
  SetServed("<html>captive portal</html>");
  Start(FromUrl(server->Url("/config"), 0));
  ASSERT_TRUE(RunUntil([&] { return sdk->IsRemoteConfigsReady(); }));
  // The server did answer, but with something unusable: that is an error line, unlike a server
  // that cannot be reached.
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(sdk->GetRemoteConfigsContentAsString(), R"({"ads":"ads"})");
  // The bad document has not replaced the stored one, so the next start can still use it.
  EXPECT_EQ(KeyValueStore::Default().GetString(DesktopAnalytics::kKeptRemoteConfigKey), R"({"ads":"ads"})");
}

// A fetch that brings no usable configuration leaves the kept one in place and uses it: an
// error status with a JSON body, no answer in time, a body over 1 MiB, and "{}" (which never
// makes the configuration ready) after a good one.
TEST_F(RemoteConfigTest, AFetchWithoutAUsableConfigurationFallsBackToTheKeptOne) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    int delayMs;
  };
  const Case cases[] = {{"error status with a JSON body", 503, R"({"ads":"none"})", 0},
                        {"no answer in time", 200, R"({"ads":"none"})", 2500},
                        {"over 1 MiB", 200, R"({"ads":")" + std::string(1100 * 1024, 'x') + R"("})", 0},
                        {"no keys", 200, "{}", 0},
                        {"no keys, spaced", 200, " { } ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyValueStore::Default().SetString(DesktopAnalytics::kKeptRemoteConfigKey, R"({"ads":"ads"})");
    test::LocalServer local;
    local.server.Get("/config", [&](const httplib::Request&, httplib::Response& res) {
      if (c.delayMs) local.Linger(c.delayMs / 1000.0);
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    ASSERT_TRUE(local.Start());
    UseStandIn();
    RemoteConfigSource source = FromUrl(local.Url("/config"), 0);
    source.fetchTimeoutSeconds = 1;
    Start(source);
    ASSERT_TRUE(RunUntil([&] { return sdk->IsRemoteConfigsReady(); }));
    EXPECT_EQ(sdk->GetRemoteConfigsContentAsString(), R"({"ads":"ads"})");
    EXPECT_EQ(KeyValueStore::Default().GetString(DesktopAnalytics::kKeptRemoteConfigKey), R"({"ads":"ads"})");
    local.Stop();
  }
}

TEST_F(RemoteConfigTest, ANullValueReadsAsAbsent) {
  ASSERT_TRUE(sdk->SetRemoteConfigContent(R"({"ads": null, "n": 3})"));
  EXPECT_EQ(sdk->GetRemoteConfigsValueAsString("ads", std::nullopt), std::nullopt);
  EXPECT_EQ(sdk->GetRemoteConfigsValueAsString("ads", "d"), "d");
  EXPECT_EQ(sdk->GetRemoteConfigsValueAsString("n", std::nullopt), "3");
}

// A file source is a regular file of at most 1 MiB, checked before it is read: a device
// that never ends is refused at once.
TEST_F(RemoteConfigTest, AFileSourceIsARegularFileCheckedBeforeReading) {
  struct Case {
    std::string path;
    const char* why;
  };
  const Case cases[] = {{"/dev/zero", "not a regular file"},
                        {dataDir.string(), "not a regular file"},
                        {WriteFile("big.json", std::string(1024 * 1024 + 1, ' ')), "larger than 1 MiB"},
                        {(dataDir / "missing.json").string(), "no such file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    UseStandIn();
    Log::ClearCapture();
    Start(FromFile(c.path, 0));
    Step(3);
    EXPECT_FALSE(sdk->IsRemoteConfigsReady());
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(test::CapturedLinesWith(c.why), 1);
  }
}

// Credentials in the address never reach the log: not in the start line, not in a failure.
TEST_F(RemoteConfigTest, TheAddressIsLoggedWithoutCredentials) {
  Log::ClearCapture();
  RemoteConfigSource source = FromUrl("http://user:secret@127.0.0.1:1/config?token=hunter2", 0);
  source.fetchTimeoutSeconds = 1;
  Start(source);
  ASSERT_TRUE(RunUntil([&] { return test::CapturedLinesWith("failed") > 0; }));
  for (const std::string& line : Log::CapturedTexts()) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  }
  EXPECT_EQ(test::CapturedLinesWith("http://127.0.0.1:1/config"), 2);
}

TEST_F(RemoteConfigTest, WithoutASourceOrAKeptConfigurationThereIsNone) {
  Start(FromFile("", 0));
  Step(5);
  EXPECT_FALSE(sdk->IsRemoteConfigsReady());
  EXPECT_EQ(sdk->GetRemoteConfigsContentAsString(), "");

  UseStandIn();
  Start(FromUrl("http://127.0.0.1:1/config", 0));  // nothing listens on port 1
  Step(2);
  // Readiness never comes here, so the wait is for the log line that says the fetch was given up.
  EXPECT_TRUE(RunUntil([&] {
    for (const std::string& t : Log::CapturedTexts())
      if (t.find("no remote configuration was kept") != std::string::npos) return true;
    return false;
  }));
  EXPECT_FALSE(sdk->IsRemoteConfigsReady());
}

TEST_F(RemoteConfigTest, AdImpressionsAreRecordedOnlyWhileListeningAndSubmitting) {
  const AdImpression impression{
      .network = "test", .adUnit = "unit-1", .format = "rewarded", .revenue = 0.02, .currency = "USD"};
  // The first of three reports, made before listening; the third comes with submission off. Only
  // the one in between is recorded.
  sdk->ReportAdImpression(impression);
  EXPECT_TRUE(sdk->Events().empty());
  sdk->StartAdImpressionListening();
  EXPECT_TRUE(sdk->ListensToAdImpressions());
  sdk->ReportAdImpression(impression);
  sdk->SetEnabledEventSubmission(false);
  sdk->ReportAdImpression(impression);
  const auto events = sdk->Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, AnalyticsEvent::Kind::AdImpression);
  EXPECT_EQ(events[0].impression.adUnit, "unit-1");
  EXPECT_DOUBLE_EQ(events[0].impression.revenue, 0.02);
}

// Initialize leaves it without a configuration, so each lookup returns the default it was given,
// or nothing if there was none.
TEST(NullAnalyticsTest, HasNoConfigurationAndGivesTheDefault) {
  NullAnalytics none;
  none.Initialize();
  EXPECT_FALSE(none.IsRemoteConfigsReady());
  EXPECT_EQ(none.GetRemoteConfigsContentAsString(), "");
  EXPECT_EQ(none.GetRemoteConfigsValueAsString("ads", std::nullopt), std::nullopt);
  EXPECT_EQ(none.GetRemoteConfigsValueAsString("ads", "d"), "d");
}

}  // namespace
}  // namespace zem::sdk
