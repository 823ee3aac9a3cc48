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
#include <map>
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
#include "services/consent/review/feedback_page.hpp"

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
  // Statuses for POSTs whose page holds a text, after answers run out.
  std::vector<std::pair<std::string, int>> byText;
  std::string location;              // the Location of a 3xx answer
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
        } else {
          for (const auto& [text, s] : byText)
            if (req.body.find(text) != std::string::npos) status = s;
        }
        if (status >= 300 && status < 400) res.set_header("Location", location);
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
    NewEngine();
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
  static std::size_t SetAside() { return Outbox(KeyValueStore::Default()).Count(VorbelFeedbackManager::kSetAsideKind); }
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
  // The server holds its answer, so the feedback is seen waiting even where the request's thread
  // would otherwise finish before this one looks (a loaded machine).
  services.holdFirst = 0.3;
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

// The text of a POSTed page's paragraph.
std::string FeedbackText(const std::string& body) {
  return json::parse(body)["children"][0]["paragraph"]["rich_text"][0]["text"]["content"];
}

// Feedback written while feedback was off (the shipped settings: no token, no database id)
// goes out from a later run with the database id of that run, both as kept now and as a whole
// page with an empty database id, as earlier versions kept it.
TEST_F(FeedbackTest, FeedbackKeptWhileOffGoesToTheDatabaseNamedLater) {
  json off = Settings(services.local.Url(""));
  off["notion"]["token"] = "";
  off["notion"]["databaseId"] = "";
  VorbelFeedbackManager& m = StartRun(off);
  ASSERT_TRUE(FramesUntil([&] { return m.CountryLookupEnded(); }));
  m.Create("written while off\r\nsecond line");
  VorbelSDK::feedback::PageFacts old;
  old.identifier = "com.zem.cleaner";
  old.date = "2026-01-02T03:04:05";
  old.version = "0.0.9";
  old.country = "Peru";
  ASSERT_TRUE(Outbox(KeyValueStore::Default())
                  .Add(VorbelFeedbackManager::kOutboxKind, VorbelSDK::feedback::CreateJSON(old, "kept as a page")));
  Step(10);
  EXPECT_TRUE(services.Posts().empty());

  StartRun(Settings(services.local.Url("")));
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
  const auto posts = services.Posts();
  ASSERT_EQ(posts.size(), 2u);
  std::map<std::string, json> pages;
  for (const auto& p : posts) pages[FeedbackText(p.body)] = json::parse(p.body);
  ASSERT_EQ(pages.count("written while off\nsecond line"), 1u);
  ASSERT_EQ(pages.count("kept as a page"), 1u);
  for (const auto& [text, page] : pages) {
    SCOPED_TRACE(text);
    EXPECT_EQ(page["parent"]["database_id"], kDatabase);
    EXPECT_EQ(page["properties"]["Name"]["title"][0]["text"]["content"], "com.zem.cleaner");
  }
  const json& fresh = pages["written while off\nsecond line"];
  EXPECT_EQ(fresh["properties"]["Country"]["rich_text"][0]["text"]["content"], "France");  // as filed
  const json& page = pages["kept as a page"];
  EXPECT_EQ(page["properties"]["Date"]["date"]["start"], "2026-01-02T03:04:05");
  EXPECT_EQ(page["properties"]["Version"]["rich_text"][0]["text"]["content"], "0.0.9");
  EXPECT_EQ(page["properties"]["Country"]["rich_text"][0]["text"]["content"], "Peru");
}

// The page POST follows no redirect: a 301 or 302 would make it a bodiless GET whose 200
// looked like a delivery, a 307 would deliver the page to another host. The answer is a
// failure with its outcome's name, and the feedback stays kept.
TEST_F(FeedbackTest, ARedirectIsNotADelivery) {
  LocalServer elsewhere;
  std::atomic<int> reached{0};
  elsewhere.server.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("{}", "application/json");
  });
  elsewhere.server.Post(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("{}", "application/json");
  });
  ASSERT_TRUE(elsewhere.Start());
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    {
      std::lock_guard lock(services.mutex);
      services.posts.clear();
      services.answers = {status};
      services.location = elsewhere.Url("/v1/pages");
    }
    VorbelFeedbackManager& m = StartRun(Settings(services.local.Url("")));
    Log::ClearCapture();
    m.Create("moved");
    ASSERT_TRUE(FramesUntil([&] { return !Attempts().empty(); }));
    EXPECT_THAT(Attempts()[0], ::testing::EndsWith("New feedback : ProtocolError"));
    EXPECT_EQ(Waiting(), 1u);
    EXPECT_EQ(reached, 0);
    // The next try goes to the page service again and is delivered there.
    ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
    EXPECT_EQ(services.Posts().size(), 2u);
    EXPECT_EQ(reached, 0);
  }
}

// More than a hundred old records that keep failing do not keep a newer one from its tries:
// whatever is due goes.
TEST_F(FeedbackTest, StuckFeedbackDoesNotStarveNewerFeedback) {
  json off = Settings(services.local.Url(""));
  off["notion"]["token"] = "";
  StartRun(off);
  Outbox outbox(KeyValueStore::Default());
  for (int i = 0; i < 120; ++i)
    ASSERT_TRUE(outbox.Add(VorbelFeedbackManager::kOutboxKind,
                           VorbelSDK::feedback::KeepFeedback({}, "stuck " + std::to_string(i))));
  ASSERT_TRUE(outbox.Add(VorbelFeedbackManager::kOutboxKind, VorbelSDK::feedback::KeepFeedback({}, "fresh")));
  {
    std::lock_guard lock(services.mutex);
    services.byText = {{"stuck", 503}};
  }
  StartRun(Settings(services.local.Url("")));
  ASSERT_TRUE(FramesUntil([&] { return Waiting() == 120; }));
  std::vector<std::string> texts;
  for (const auto& p : services.Posts()) texts.push_back(FeedbackText(p.body));
  ASSERT_FALSE(texts.empty());
  EXPECT_THAT(texts, ::testing::Contains("fresh"));
}

// A page the service refuses for good (a 4xx other than 408 and 429) is tried a few times,
// then set aside with a warning and never sent again; 408 and 429 are tried on.
TEST_F(FeedbackTest, FeedbackRefusedForGoodIsSetAside) {
  struct Case {
    int status;
    bool setAside;
  };
  for (const Case c : {Case{400, true}, Case{404, true}, Case{429, false}, Case{408, false}}) {
    SCOPED_TRACE(c.status);
    {
      std::lock_guard lock(services.mutex);
      services.posts.clear();
      services.byText = {{"refused", c.status}};
    }
    json settings = Settings(services.local.Url(""));
    settings["retrySeconds"] = 0.5;
    settings["retryMaxSeconds"] = 0.5;
    VorbelFeedbackManager& m = StartRun(settings);
    Log::ClearCapture();
    const std::size_t asideBefore = SetAside();
    m.Create("refused");
    if (c.setAside) {
      ASSERT_TRUE(FramesUntil([&] { return SetAside() == asideBefore + 1; }));
      FramesUntil([] { return false; }, 1);  // some more seconds of game, for tries it should not make
      EXPECT_EQ(Attempts().size(), 3u);
      EXPECT_EQ(services.Posts().size(), 3u);
      EXPECT_EQ(Waiting(), 0u);
      EXPECT_EQ(SetAside(), asideBefore + 1);
      int warned = 0;
      for (const std::string& t : Log::CapturedTexts())
        warned += t.find("set aside") != std::string::npos &&
                  t.find("HTTP status " + std::to_string(c.status)) != std::string::npos;
      EXPECT_EQ(warned, 1);
    } else {
      ASSERT_TRUE(FramesUntil([&] { return Attempts().size() >= 5; }));
      EXPECT_EQ(Waiting(), 1u);
      EXPECT_EQ(SetAside(), asideBefore);
    }
    // The next run tries nothing that was set aside.
    {
      std::lock_guard lock(services.mutex);
      services.posts.clear();
      services.byText.clear();
    }
    StartRun(Settings(services.local.Url("")));
    ASSERT_TRUE(FramesUntil([&] { return Waiting() == 0; }));
    Step(60);
    EXPECT_EQ(services.Posts().size(), c.setAside ? 0u : 1u);
  }
}

// Tries are spaced by the growing delay (2 s, then 4 s, at most 4 s), not by the one-second
// check of the delivery loop.
TEST_F(FeedbackTest, FeedbackIsTriedAgainAtItsGrowingDelay) {
  services.answers = {500, 500, 500, 500};
  json settings = Settings(services.local.Url(""));
  settings["retrySeconds"] = 2;
  settings["retryMaxSeconds"] = 4;
  VorbelFeedbackManager& m = StartRun(settings);
  Log::ClearCapture();
  m.Create("slowly");
  std::vector<double> at;  // unscaled engine seconds of each attempt's line
  ASSERT_TRUE(FramesUntil(
      [&] {
        while (at.size() < Attempts().size()) at.push_back(engine->clock().unscaledTime);
        return Waiting() == 0;
      },
      30));
  ASSERT_EQ(at.size(), 5u);
  const double least[] = {2, 4, 4, 4};
  for (std::size_t i = 0; i + 1 < at.size(); ++i) EXPECT_GE(at[i + 1] - at[i], least[i]) << i;
}

}  // namespace
}  // namespace zem::test
