// The autoplay bot plays the default levels headless, through the touch path only, from a
// fresh data directory; the run's timeline (hub actions and analytics events), the analytics
// file and the save data show what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay_bot.hpp"
#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "engine/core/log.hpp"
#include "engine/core/timeline.hpp"
#include "engine/store/store.hpp"
#include "engine/text/typewriter.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "support/file_text.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sdk::ProgressionStatus;

// The saved count of completed levels, which also picks the next template. It isn't reset at the
// end of the list: with three templates, a value of 3 still leads to the first one.
const char* const kCounterKey = "Zem_cleaner_004__current_level";

// Walks an object tree and adds up the components of one type, so the tests take their expected
// counts from the level templates themselves.
int CountType(const json& obj, const std::string& type) {
  int n = 0;
  // An inactive object drops out with its whole subtree, even if the children are marked active;
  // an object without the key counts as active. Two matches on an active object plus one on its
  // inactive child give 2.
  if (obj.contains("active") && !obj["active"].get<bool>()) return 0;
  for (const json& c : obj.value("components", json::array())) n += c.value("type", "") == type;
  for (const json& child : obj.value("children", json::array())) n += CountType(child, type);
  return n;
}

// The hub actions one level sends, from the counts of its template.
std::vector<std::string> LevelEvents(int trash, int repairs) {
  // The list has trash + repairs + 7 entries: two trash items and one repair make 10.
  std::vector<std::string> out = {"main:start_trash"};
  for (int i = 0; i < trash; ++i) out.push_back("trash:drop");
  out.push_back("main:finish_trash");
  out.push_back("main:start_move");
  for (int i = 0; i < repairs; ++i) out.push_back("rep:repair");
  // The double underscore in "main:finish__wash" is part of the text that is compared, so it must
  // stay.
  out.insert(out.end(), {"main:finish_move", "main:start_wash", "main:finish__wash", "main:start_win"});
  return out;
}

// The timeline's lines of one kind, parsed.
std::vector<json> TimelineOf(const std::string& kind) {
  std::vector<json> out;
  // Lines keep their timeline order through the filter, which the order checks in the tests depend
  // on.
  for (const std::string& line : Timeline::Lines(Engine::Current()))
    if (json j = json::parse(line); j["kind"] == kind) out.push_back(std::move(j));
  return out;
}

// Only the texts, with repeats kept, so comparing them with joined LevelEvents lists checks both
// order and number.
std::vector<std::string> HubLines() {
  std::vector<std::string> out;
  for (const json& j : TimelineOf("hub")) out.push_back(j["text"]);
  return out;
}

// Any name other than Start and Fail counts as Complete.
ProgressionStatus StatusOf(const std::string& name) {
  return name == "Start"  ? ProgressionStatus::Start
         : name == "Fail" ? ProgressionStatus::Fail
                          : ProgressionStatus::Complete;
}

// Pairs each progression's status with its p0, the level number as text counted from 1, in the
// order reported.
std::vector<std::pair<ProgressionStatus, std::string>> Progressions() {
  std::vector<std::pair<ProgressionStatus, std::string>> out;
  for (const json& j : TimelineOf("analytics"))
    if (j["event"]["kind"] == "progression") out.emplace_back(StatusOf(j["event"]["status"]), j["event"]["p0"]);
  return out;
}

// Gives each test its own data directory. Opening the session is left to the test, because some
// must write a scene file first and others go through RunApp, which leaves the session here null.
class AutoplayTest : public ::testing::Test {
 protected:
  void SetUp() override { dataDir = TempDir("e2e"); }
  void TearDown() override {
    // The session works inside the data directory, so it is destroyed before the directory is
    // removed. The error_code overload keeps a failed removal from throwing.
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  void Open(const std::string& scene = "") {
    app::SessionOptions o;
    o.scenePath = scene;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.captureLog = true;
    o.captureTimeline = true;
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
  }

  // Runs frames of 1/60 s with the bot until it has played its levels (or gave up).
  void Play(app::AutoplayBot& bot) {
    // The bot acts before the frame so that its input is there for that frame to handle. The frame
    // limit turns a bot that gets stuck into a failed assertion instead of an endless loop.
    for (int i = 0; i < kMaxPlayFrames && !bot.done() && !bot.failed(); ++i) {
      bot.BeforeFrame();
      session->engine().RunFrame(1.0f / 60.0f);
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    ASSERT_TRUE(bot.done());
  }

  // Runs until the next level is built and announced.
  void PlayIntoNextLevel(app::AutoplayBot& bot) {
    // Raising the goal by one gives a bot that has finished something to do again. Call this after
    // Play: if the stage is already trash, the loop runs no frame at all.
    bot.SetLevelGoal(bot.levelsCompleted() + 1);
    // At 1/60 s a frame, 600 frames allow ten seconds of game time for the change of level.
    for (int i = 0; i < 600 && Zem_State::stage() != Stages::trash; ++i) {
      bot.BeforeFrame();
      session->engine().RunFrame(1.0f / 60.0f);
    }
    ASSERT_EQ(Zem_State::stage(), Stages::trash);
  }

  fs::path dataDir;
  std::unique_ptr<app::GameSession> session;
};

TEST_F(AutoplayTest, BotPlaysEveryDefaultLevelAndTheNextOneWrapsToTheFirst) {
  Open();
  const fs::path scenePath = session->scenePath();
  const json scene = ReadJsonFile(scenePath);
  // The controller's own list sets the bot's goal and the expectations below, so a longer list
  // needs no edit here as long as its templates are named Level1, Level2 and so on in play order.
  const int levels = int(session->main()->_LEVELS.size());
  ASSERT_GE(levels, 5);

  app::AutoplayBot bot(session->engine(), levels);
  Play(bot);

  // Every stage of every level, in order, with one drop per trash item and one repair per piece.
  std::vector<std::string> expected;
  for (int i = 0; i < levels; ++i) {
    const std::string file = scene["templates"]["Level" + std::to_string(i + 1)].get<std::string>();
    // Template paths are relative to the scene file's directory, not to the working directory.
    const json tpl = ReadJsonFile(scenePath.parent_path() / file);
    const auto one = LevelEvents(CountType(tpl, "Zem_Trash"), CountType(tpl, "Zem_Repair"));
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(HubLines(), expected);

  std::vector<std::pair<ProgressionStatus, std::string>> progress;
  for (int i = 1; i <= levels; ++i) {
    progress.emplace_back(ProgressionStatus::Start, std::to_string(i));
    progress.emplace_back(ProgressionStatus::Complete, std::to_string(i));
  }
  EXPECT_EQ(Progressions(), progress);
  EXPECT_EQ(KeyValueStore::Default().GetInt(kCounterKey), levels);

  // One timeline, in the order things happened: frames never go back, each level's start is
  // reported before its first stage begins and its completion before the wash stage ends.
  std::vector<std::string> order, expectedOrder;
  long long lastFrame = 0;
  for (const std::string& line : Timeline::Lines(session->engine())) {
    const json j = json::parse(line);
    // Equal frames are allowed, since several lines can come from the same frame.
    EXPECT_GE(j["frame"].get<long long>(), lastFrame) << line;
    lastFrame = j["frame"];
    // Two hub texts and the progression statuses go into one list, which shows how the two kinds
    // interleave; separate lists could not.
    if (j["kind"] == "hub" && (j["text"] == "main:start_trash" || j["text"] == "main:finish__wash"))
      order.push_back(j["text"]);
    if (j["kind"] == "analytics" && j["event"]["kind"] == "progression") order.push_back(j["event"]["status"]);
  }
  for (int i = 0; i < levels; ++i)
    expectedOrder.insert(expectedOrder.end(), {"Start", "main:start_trash", "Complete", "main:finish__wash"});
  EXPECT_EQ(order, expectedOrder);

  // One more: the first template again, reported as level 1, with its tutorial hand.
  PlayIntoNextLevel(bot);
  EXPECT_EQ(session->main()->level()->name(), "Level1");
  // Exactly one more event: the Start of the new level. Its Complete must not have been reported
  // yet.
  ASSERT_EQ(Progressions().size(), progress.size() + 1);
  EXPECT_EQ(Progressions().back(), std::make_pair(ProgressionStatus::Start, std::string("1")));
  EXPECT_TRUE(session->engine().Find("Canvas/Hand")->activeSelf());
  EXPECT_EQ(session->engine().Find("Canvas/HintLine")->GetComponent<Typewriter>()->fullText(),
            "drag and drop to the box");

  // The analytics file in the data directory holds the same events as JSON lines.
  std::ifstream in(dataDir / "analytics.jsonl");
  int lines = 0;
  // In the file the status is at the top level of a line, while the timeline nests it under
  // "event". A line that is not whole JSON makes parse throw, which fails the test.
  for (std::string line; std::getline(in, line);) lines += json::parse(line).contains("status");
  EXPECT_EQ(lines, int(progress.size()) + 1);
}

// A copy of the default scene that plays only its first three templates.
fs::path ThreeLevelScene(const fs::path& dir) {
  const fs::path original = app::DefaultScenePath();
  json scene = ReadJsonFile(original);
  for (json& obj : scene["objects"])
    if (obj.contains("components"))
      for (json& c : obj["components"])
        if (c.value("type", "") == "Zem_Main") c["_LEVELS"] = json::array({"Level1", "Level2", "Level3"});
  // The copy is written to another directory, where the relative paths would no longer lead to the
  // templates, so each is joined to the original scene's directory.
  for (auto& [name, file] : scene["templates"].items())
    file = (original.parent_path() / file.get<std::string>()).string();
  const fs::path out = dir / "three_levels.json";
  // The temporary stream is closed at the end of the statement, so the file is complete before its
  // path is returned.
  std::ofstream(out) << scene.dump(1);
  return out;
}

// With two levels completed, the next is index 2, reported as level 3. Completing it makes the
// counter 3, and 3 modulo 3 is 0: Level1 is built and reported as level 1.
TEST_F(AutoplayTest, CounterOfTwoWithThreeTemplatesCompletesLevelThreeThenBuildsTheFirst) {
  Open(ThreeLevelScene(dataDir).string());
  ASSERT_EQ(session->main()->_LEVELS.size(), 3u);
  KeyValueStore::Default().SetInt(kCounterKey, 2);  // read when the controller starts, in the first frame

  app::AutoplayBot bot(session->engine(), 1);
  Play(bot);
  const std::vector<std::pair<ProgressionStatus, std::string>> played = {{ProgressionStatus::Start, "3"},
                                                                         {ProgressionStatus::Complete, "3"}};
  EXPECT_EQ(Progressions(), played);
  EXPECT_EQ(KeyValueStore::Default().GetInt(kCounterKey), 3);

  PlayIntoNextLevel(bot);
  EXPECT_EQ(session->main()->level()->name(), "Level1");
  EXPECT_EQ(Progressions().back(), std::make_pair(ProgressionStatus::Start, std::string("1")));
  EXPECT_EQ(KeyValueStore::Default().GetInt(kCounterKey), 3) << "the wrap is saved with the next completed level";
}

TEST_F(AutoplayTest, HeadlessRunWritesTheReport) {
  app::AppOptions o;
  o.headless = true;
  o.autoplay = 1;
  o.dataDir = dataDir.string();
  o.report = (dataDir / "report.json").string();
  std::ostringstream out, err;
  ASSERT_EQ(app::RunApp(o, out, err), 0) << err.str();
  // The level is counted from 1 and the template from 0, in this output and in the report below.
  EXPECT_NE(out.str().find("level 1 (template 0): trash done in"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("level 1 (template 0): wash done in"), std::string::npos) << out.str();

  const json r = ReadJsonFile(o.report);
  EXPECT_EQ(r["levels_completed"], 1);
  ASSERT_EQ(r["levels"].size(), 1u);
  EXPECT_EQ(r["levels"][0]["level"], 1);
  EXPECT_EQ(r["levels"][0]["template"], 0);
  for (const char* stage : {"trash_s", "move_s", "wash_s"}) EXPECT_GT(r["levels"][0][stage].get<double>(), 0) << stage;
  for (const char* key : {"game_seconds", "wall_seconds", "speedup", "startup_ms", "peak_rss_mb"})
    EXPECT_GT(r[key].get<double>(), 0) << key;
  EXPECT_LE(r["frame_cpu_us"]["p50"].get<double>(), r["frame_cpu_us"]["p99"].get<double>());
  EXPECT_LE(r["frame_cpu_us"]["p99"].get<double>(), r["frame_cpu_us"]["max"].get<double>());
  EXPECT_EQ(r["windowed"], false);
  EXPECT_EQ(r["screen"], json({{"width", 540}, {"height", 960}}));
  // The whole process's CPU per frame holds at least the loop thread's own median frame.
  EXPECT_GT(r["frames"].get<long long>(), 60);
  EXPECT_EQ(r["frames_drawn"], 0) << "headless frames draw nothing";
  // Milliseconds times 1000 give microseconds, the unit of the other side. Half the median leaves
  // room for measuring error: a median of 400 needs at least 0.2 ms per frame.
  EXPECT_GE(r["process_cpu_ms_per_frame"].get<double>() * 1000, r["frame_cpu_us"]["p50"].get<double>() * 0.5);
}

// Bad input names itself and starts nothing.
TEST_F(AutoplayTest, BrokenSceneFileIsRefusedWithItsName) {
  // A file name, the content written to it, and the text that the error output must contain.
  struct Case {
    const char* name;
    const char* text;
    const char* says;
  };
  // The cases fail at different depths: text that is not JSON, valid JSON with an unknown
  // component type, and a loadable scene that lacks the controller.
  const Case cases[] = {
      {"not_json.json", "{ this is not json", "not_json.json"},
      {"unknown_type.json", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchThing"}]}]})", "NoSuchThing"},
      {"no_controller.json", R"({"objects": [{"name": "X"}]})", "Zem_Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dataDir / c.name;
    std::ofstream(file) << c.text;
    app::AppOptions o;
    o.headless = true;
    o.scene = file.string();
    o.dataDir = dataDir.string();
    std::ostringstream out, err;
    // EXPECT rather than ASSERT, so one failing case does not hide the others; the trace above
    // tells which it was.
    EXPECT_EQ(app::RunApp(o, out, err), 1);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  app::AppOptions missing;
  missing.headless = true;
  // This file is never written, so the run meets a path that does not exist and must still exit
  // with 1 and name it.
  missing.scene = (dataDir / "absent.json").string();
  missing.dataDir = dataDir.string();
  std::ostringstream out, err;
  EXPECT_EQ(app::RunApp(missing, out, err), 1);
  EXPECT_NE(err.str().find("absent.json"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace zem::test
