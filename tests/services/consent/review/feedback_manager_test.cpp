// The feedback manager against local servers on 127.0.0.1: the page POSTed with its three
// headers, failures kept in the outbox and sent again, the country look-up, and the token kept
// out of every log line.
#include "sdk/attribution/desktop_attribution.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/device/app_info.hpp"
#include "engine/device/device.hpp"
#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "local_server.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using nlohmann::json;
using VorbelSDK::VorbelFeedbackManager;

const std::string kToken = "secret_" + std::string("Zq7Lm2Xc9Vb4Nn1Aa8Ss3Dd6Ff0Gg5Hh2Jj7Kk4Ll9Pp");  // 7 + 43
const std::string kDatabase = "0123456789abcdef0123456789abcdef";

// A page service and the two IP services in one server.
struct Services {
  struct Post {
    std::string contentType, version, authorization, body;
  };
  LocalServer local;
  std::mutex mutex;
  std::vector<Post> posts;           // every POST that arrived
  std::vector<std::string> lookups;  // paths of the geolocation GETs
  std::vector<int> answers;          // statuses for the next POSTs (then 200)
  std::atomic<double> holdFirst{0};  // seconds the first POST is held
  std::string echo = "203.0.113.7";
  std::string geo = R"({"ip": "203.0.113.7", "country_name": "France", "country_code": "FR"})";
  std::atomic<bool> holdGeo{false};

  // The server's threads read the members above: it stops before they go.
  ~Services() { local.Stop(); }
  Services() {
    local.server.Post("/v1/pages", [this](const httplib::Request& req, httplib::Response& res) {
      int status = 200;
      bool first = false;
      {
        std::lock_guard lock(mutex);
        first = posts.empty();
        posts.push_back({req.get_header_value("Content-Type"), req.get_header_value("Notion-Version"),
                         req.get_header_value("Authorization"), req.body});
        if (!answers.empty()) {
          status = answers.front();
          answers.erase(answers.begin());
        }
      }
      if (first && holdFirst > 0) local.Linger(holdFirst);
      res.status = status;
      res.set_content(status == 200 ? R"({"object": "page"})" : R"({"object": "error"})", "application/json");
    });
    local.server.Get("/ip", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.set_content(echo, "text/plain");
    });
    local.server.Get(R"(/geo/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      while (holdGeo && !local.stopping()) local.Linger(0.005);
      std::lock_guard lock(mutex);
      lookups.push_back(req.path);
      res.set_content(geo, "application/json");
    });
  }
  std::vector<Post> Posts() {
    std::lock_guard lock(mutex);
    return posts;
  }
  std::vector<std::string> Lookups() {
    std::lock_guard lock(mutex);
    return lookups;
  }
};

class FeedbackTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ASSERT_TRUE(services.local.Start());
  }
  // The settings file of the next run.
  json Settings(const std::string& pages) const {
    return {{"notion", {{"address", pages}, {"token", kToken}, {"databaseId", kDatabase}}},
            {"ipEchoAddress", services.local.Url("/ip")},
            {"geolocationAddress", services.local.Url("/geo/")},
            {"requestSeconds", 5},
            {"retrySeconds", 1},
            {"retryMaxSeconds", 4}};
  }
  // A run of the game: a fresh engine on the same data directory, the manager created.
  VorbelFeedbackManager& StartRun(const json& settings) {
    EndRun();
    engine.reset();
    engine = std::make_unique<Engine>();
    sdk::Attribution::UseStandIn(*engine);
    Log::SetStderr(false);
    EXPECT_TRUE(engine->logSinks().SetFile((dataDir / "zem-cleaner.log").string()));
    Device::SetDataDirectory(dataDir.string());
    KeyValueStore::OpenDefault((dataDir / "store.sqlite3").string());
    Device::SetApplication({.identifier = "com.zem.cleaner", .version = "0.1.0"});
    const auto file = dataDir / "feedback.json";
    std::ofstream(file) << settings.dump(2);
    Object& obj = engine->CreateObject("VorbelFeedback", nullptr, false);
    auto& m = obj.AddComponent<VorbelFeedbackManager>();
    m.SettingsFile = file.string();
    obj.SetActive(true);
    return m;
  }
  // Ends the current run, keeping its log lines in earlierLines.
  void EndRun() {
    if (!engine) return;
    for (std::string& t : Log::CapturedTexts()) earlierLines.push_back(std::move(t));
    engine.reset();
  }
  // Frames of 1/60 s until pred holds (the servers answer in wall time).
  template <class P>
  bool FramesUntil(P pred, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (pred()) return true;
      Step(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }
  static std::size_t Waiting() { return Outbox(KeyValueStore::Default()).Count(VorbelFeedbackManager::kOutboxKind); }
  static std::vector<std::string> Attempts() {
    std::vector<std::string> out;
    for (const std::string& t : Log::CapturedTexts())
      if (t.find("New feedback : ") != std::string::npos) out.push_back(t);
    return out;
  }

  Services services;
  std::vector<std::string> earlierLines;
};

TEST_F(FeedbackTest, PostsThePageWithItsThreeHeaders) {
  VorbelFeedbackManager& m = StartRun(Settings(services.local.Url("")));
  ASSERT_TRUE(FramesUntil([&] { return m.CountryLookupEnded(); }));
  m.Create("Too many ads\r\nin level 3");
  EXPECT_EQ(Waiting(), 1u);  // kept before anything is sent
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
  const auto posts = services.Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].contentType, "application/json");
  EXPECT_EQ(posts[0].version, "2022-02-22");
  EXPECT_EQ(posts[0].authorization, "Bearer " + kToken);
  const json page = json::parse(posts[0].body);
  EXPECT_EQ(page["parent"]["database_id"], kDatabase);
  EXPECT_EQ(page["properties"]["Name"]["title"][0]["text"]["content"], "com.zem.cleaner");
  EXPECT_EQ(page["properties"]["Version"]["rich_text"][0]["text"]["content"], "0.1.0");
  EXPECT_EQ(page["properties"]["Country"]["rich_text"][0]["text"]["content"], "France");
  EXPECT_EQ(page["properties"]["OS"]["rich_text"][0]["text"]["content"], Device::OperatingSystem());
  EXPECT_FALSE(page["properties"]["ID"]["rich_text"][0]["text"]["content"].get<std::string>().empty());
  EXPECT_EQ(page["children"][0]["paragraph"]["rich_text"][0]["text"]["content"], "Too many ads\nin level 3");
  EXPECT_THAT(Attempts(), ::testing::ElementsAre("<b>[VorbelFeedbackManager]</b> New feedback : Success"));
}

// Each fault is logged with its outcome, the frames go on, and the feedback waits in the
// outbox until a later attempt gets a 2xx.
TEST_F(FeedbackTest, AFailedSendIsKeptAndSentAgain) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    double hold;
    const char* firstOutcome;
  };
  const Case cases[] = {
      {"500", {500}, 0, "ProtocolError"},
      {"slow answer", {}, 3, "ConnectionError"},
      {"429 twice", {429, 429}, 0, "ProtocolError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(services.mutex);
      services.posts.clear();
      services.answers = c.answers;
    }
    services.holdFirst = c.hold;
    json settings = Settings(services.local.Url(""));
    settings["requestSeconds"] = 0.5;
    VorbelFeedbackManager& m = StartRun(settings);
    Log::ClearCapture();
    m.Create("It froze");
    // Frames run while the page request is out: none of them waits for it.
    const std::int64_t before = engine->clock().frameCount;
    Step(30);
    EXPECT_EQ(engine->clock().frameCount - before, 30);
    ASSERT_TRUE(FramesUntil([&] { return !Attempts().empty(); }));
    EXPECT_THAT(Attempts()[0], ::testing::EndsWith(std::string("New feedback : ") + c.firstOutcome));
    EXPECT_EQ(Waiting(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }, 20));
    EXPECT_EQ(Attempts().size(), c.answers.size() + (c.hold > 0 ? 1 : 0) + 1);  // one line per attempt
    EXPECT_THAT(Attempts().back(), ::testing::EndsWith("New feedback : Success"));
    // Every attempt carried the same page.
    const auto posts = services.Posts();
    ASSERT_GE(posts.size(), 2u);
    for (const auto& p : posts) EXPECT_EQ(p.body, posts[0].body);
  }
}

TEST_F(FeedbackTest, FeedbackKeptWhileTheServerIsDownGoesOutAtTheNextStart) {
  LocalServer gone;
  ASSERT_TRUE(gone.Start());
  const std::string deadAddress = gone.Url("");
  gone.Stop();
  VorbelFeedbackManager& first = StartRun(Settings(deadAddress));
  first.Create("first");
  first.Create("second");
  ASSERT_TRUE(FramesUntil([&] { return Attempts().size() >= 2; }));
  EXPECT_THAT(Attempts(), ::testing::Each(::testing::EndsWith("New feedback : ConnectionError")));
  EXPECT_EQ(Waiting(), 2u);

  StartRun(Settings(services.local.Url("")));  // the next run, the server back
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
  std::vector<std::string> texts;
  for (const auto& p : services.Posts())
    texts.push_back(json::parse(p.body)["children"][0]["paragraph"]["rich_text"][0]["text"]["content"]);
  EXPECT_THAT(texts, ::testing::UnorderedElementsAre("first", "second"));
}

TEST_F(FeedbackTest, CountryLookup) {
  struct Case {
    const char* name;
    std::string echo, geo;
    const char* path;  // of the look-up
    const char* country;
  };
  const Case cases[] = {
      {"France", "203.0.113.7\n", R"({"country_name": "France"})", "/geo/203.0.113.7/json/", "France"},
      {"IPv6", "2001:db8::1", R"({"country_name": "Japan"})", "/geo/2001:db8::1/json/", "Japan"},
      {"no country", "203.0.113.7", R"({"ip": "203.0.113.7"})", "/geo/203.0.113.7/json/", ""},
      {"truncated", "203.0.113.7", R"({"ip": "203.0.113.7", "country_name": "Fra)", "/geo/203.0.113.7/json/", ""},
      {"not an address", "../../v1/pages?x=", R"({"country_name": "Peru"})", "/geo//json/", "Peru"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(services.mutex);
      services.echo = c.echo;
      services.geo = c.geo;
      services.lookups.clear();
    }
    VorbelFeedbackManager& m = StartRun(Settings(services.local.Url("")));
    ASSERT_TRUE(FramesUntil([&] { return m.CountryLookupEnded(); }));
    EXPECT_EQ(m.Country(), c.country);
    EXPECT_THAT(services.Lookups(), ::testing::ElementsAre(c.path));
  }
}

TEST_F(FeedbackTest, FeedbackSentDuringTheLookupHasNoCountry) {
  services.holdGeo = true;
  VorbelFeedbackManager& m = StartRun(Settings(services.local.Url("")));
  m.Create("early");
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
  services.holdGeo = false;
  const json page = json::parse(services.Posts().at(0).body);
  EXPECT_EQ(page["properties"]["Country"]["rich_text"][0]["text"]["content"], "");
  EXPECT_FALSE(m.CountryLookupEnded());
}

TEST_F(FeedbackTest, WithoutATokenFeedbackIsOffAndKept) {
  json settings = Settings(services.local.Url(""));
  settings["notion"]["token"] = "";
  VorbelFeedbackManager& m = StartRun(settings);
  m.Create("kept for later");
  m.Create("and this");
  Step(120);
  EXPECT_TRUE(services.Posts().empty());
  EXPECT_EQ(Waiting(), 2u);
  int off = 0;
  for (const std::string& t : Log::CapturedTexts()) off += t.find("feedback is off") != std::string::npos;
  EXPECT_EQ(off, 1);
  EXPECT_TRUE(Attempts().empty());
}

TEST_F(FeedbackTest, TheTokenIsInNoLogLine) {
  services.answers = {500, 401};
  VorbelFeedbackManager& m = StartRun(Settings(services.local.Url("")));
  m.Create("one");
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }, 20));
  // Settings that are refused, with the token beside the fault.
  json bad = Settings(services.local.Url(""));
  bad["notion"]["token"] = kToken + " \n";
  StartRun(bad).Create("two");
  json badId = Settings(services.local.Url(""));
  badId["notion"]["databaseId"] = kToken;
  StartRun(badId);
  Step(10);
  EndRun();  // the log file is complete

  const std::vector<std::string>& lines = earlierLines;
  ASSERT_GT(lines.size(), 5u);
  for (const std::string& t : lines) EXPECT_EQ(t.find(kToken.substr(7)), std::string::npos) << t;
  std::ifstream file(dataDir / "zem-cleaner.log");
  std::stringstream all;
  all << file.rdbuf();
  EXPECT_EQ(all.str().find(kToken.substr(7)), std::string::npos);
}

}  // namespace
}  // namespace zem::test
