// Recording a run and playing it back: a bot run and its replay give the same timeline line
// for line (but for the real-time field); a windowed session played with the mouse through
// the window replays headless to the same final save data; a replay whose scene or settings
// changed is refused with one line; a recording changed after the run fails its replay; a
// killed run's recording replays as far as it got.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay_bot.hpp"
#include "app/game_app.hpp"
#include "app/game_session.hpp"
#include "app/level_timer.hpp"
#include "app/replay.hpp"
#include "engine/core/engine.hpp"
#include "engine/render/renderer.hpp"
#include "engine/store/store.hpp"
#include "engine/store/store_snapshot.hpp"
#include "support/no_renderer.hpp"
#include "support/program_run.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<json> ReadJsonLines(const fs::path& p) {
  std::vector<json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

std::vector<StoredValue> SaveOf(const fs::path& dataDir) {
  Engine engine;
  Engine::CurrentScope current(engine);
  KeyValueStore store((dataDir / "store.sqlite3").string());
  return Snapshot(store);
}

struct Outcome {
  int code = 0;
  std::string out, err;
};

Outcome RunWith(app::AppOptions o) {
  std::ostringstream out, err;
  Outcome r;
  r.code = app::RunApp(o, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

class Replay : public ::testing::Test {
 protected:
  void SetUp() override { dir = TempDir("replay"); }
  void TearDown() override { fs::remove_all(dir); }

  // A headless bot run of `levels` levels, recorded.
  Outcome Record(int levels, const std::string& scene = "", const std::string& remoteConfig = "") {
    app::AppOptions o;
    o.headless = true;
    o.autoplay = levels;
    o.scene = scene;
    o.remoteConfigFile = remoteConfig;
    o.dataDir = (dir / "played").string();
    o.record = (dir / "run.rec").string();
    o.timeline = (dir / "played.jsonl").string();
    return RunWith(o);
  }
  Outcome Play(const fs::path& recording) {
    app::AppOptions o;
    o.headless = true;
    o.replay = recording.string();
    o.dataDir = (dir / "replayed").string();
    o.timeline = (dir / "replayed.jsonl").string();
    return RunWith(o);
  }

  fs::path dir;
};

TEST_F(Replay, ABotRunAndItsReplayHaveTheSameTimelineButForRealTime) {
  const Outcome recorded = Record(2);
  ASSERT_EQ(recorded.code, 0) << recorded.err;
  const Outcome replayed = Play(dir / "run.rec");
  ASSERT_EQ(replayed.code, 0) << replayed.err << replayed.out;
  EXPECT_NE(replayed.out.find("replay: the same"), std::string::npos) << replayed.out;

  std::vector<json> a = ReadJsonLines(dir / "played.jsonl"), b = ReadJsonLines(dir / "replayed.jsonl");
  int hub = 0, events = 0;
  for (json& j : a) {
    j.erase("real");
    hub += j["kind"] == "hub";
    events += j["kind"] == "analytics";
  }
  for (json& j : b) j.erase("real");
  EXPECT_GE(hub, 2 * 9);
  EXPECT_EQ(events, 4);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "line " << i + 1;
  EXPECT_EQ(SaveOf(dir / "played"), SaveOf(dir / "replayed"));

  // The same run, summarised per level by the script people read timelines with.
  const fs::path summary = dir / "summary.json";
  const std::string cmd = "python3 " + SourcePath("scripts/timeline") + " --json " + (dir / "played.jsonl").string() +
                          " > " + summary.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(summary);
  const json rows = json::parse(in);
  std::vector<std::string> complete;
  for (const json& r : rows)
    if (r["complete"] == true) complete.push_back(r["level"]);
  EXPECT_EQ(complete, (std::vector<std::string>{"1", "2"}));
  for (const json& r : rows)
    if (r["level"] != "start-up") {
      EXPECT_GT(r["drops"].get<int>(), 0) << r.dump();
    }
}

// The scene, a level file or the remote configuration changed after the recording.
TEST_F(Replay, AChangedSceneOrSettingsFileIsRefusedInOneLine) {
  // A copy of the default data that the cases can change.
  const fs::path data = dir / "data";
  fs::copy(fs::path(app::DefaultScenePath()).parent_path(), data, fs::copy_options::recursive);
  ASSERT_EQ(Record(1, (data / "scene.json").string(), (data / "remote_config.json").string()).code, 0);
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"scene.json", "replay refused: the scene differs from the recording: "},
      {"levels/level2.json", "replay refused: the scene differs from the recording: "},
      {"remote_config.json", "replay refused: the settings (remote_config) differ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = data / c.file;
    const fs::path kept = dir / "kept";
    fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
    std::ofstream(file, std::ios::app) << "\n";  // the same JSON, another file
    const Outcome r = Play(dir / "run.rec");
    fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out.find("level 1"), std::string::npos) << "nothing was played";
  }
  const Outcome unchanged = Play(dir / "run.rec");
  EXPECT_EQ(unchanged.code, 0) << unchanged.err;
}

// The program records a level, the recording's end is changed in one respect, and the replay
// of it fails with its own exit code, naming what differs.
TEST_F(Replay, ATamperedRecordingFailsNamingWhatDiffers) {
  const fs::path recording = dir / "run.rec";
  const ProgramRun recorded = RunProgram({ZEM_CLEANER_EXE, "--headless", "--autoplay", "1", "--data-dir",
                                          (dir / "played").string(), "--record", recording.string()});
  ASSERT_TRUE(recorded.exited && recorded.code == 0) << recorded.Describe();
  std::vector<std::string> lines;
  {
    std::ifstream in(recording);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_FALSE(lines.empty());
  const json end = json::parse(lines.back());
  ASSERT_TRUE(end.contains("end")) << lines.back();
  struct Case {
    const char* name;
    std::function<void(json&)> tamper;
    std::string says;
  };
  const Case cases[] = {
      {"a stage time", [](json& e) { e["levels"][0][2] = e["levels"][0][2].get<double>() + 0.5; },
       "level 1: trash took "},
      {"a hub action", [](json& e) { e["hub"][1][1] = "trash:spill"; }, "hub action 2: recorded trash:spill at frame "},
      {"a saved value",
       [](json& e) {
         for (json& v : e["save"])
           if (v["k"] == "Zem_cleaner_004__money") v["i"] = v["i"].get<int>() + 7;
       },
       "the final save data differs at Zem_cleaner_004__money"},
      {"a missing level", [](json& e) { e["levels"] = json::array(); }, "the replay played 1 levels, the recording 0"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json changed = end;
    c.tamper(changed);
    ASSERT_NE(changed, end);
    const fs::path tampered = dir / "tampered.rec";
    {
      std::ofstream out(tampered, std::ios::trunc);
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) out << lines[i] << "\n";
      out << changed.dump() << "\n";
    }
    const ProgramRun r =
        RunProgram({ZEM_CLEANER_EXE, "--headless", "--data-dir", (dir / ("replayed" + std::to_string(run++))).string(),
                    "--replay", tampered.string()});
    EXPECT_TRUE(r.exited && r.code == 4) << r.Describe();
    EXPECT_NE(r.err.find("replay differs from the recording: " + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("replay: the same"), std::string::npos) << r.out;
  }
  // The recording as it was replays as the same.
  const ProgramRun same = RunProgram(
      {ZEM_CLEANER_EXE, "--headless", "--data-dir", (dir / "replayed").string(), "--replay", recording.string()});
  EXPECT_TRUE(same.exited && same.code == 0) << same.Describe();
  EXPECT_NE(same.out.find("replay: the same"), std::string::npos) << same.out;
}

// A run killed on the way leaves a recording without its last line (maybe with half a
// line): it replays up to the last frame it noted and says there is nothing to compare.
TEST_F(Replay, AKilledRunsRecordingReplaysAsFarAsItGot) {
  ASSERT_EQ(Record(1).code, 0);
  std::vector<std::string> lines;
  {
    std::ifstream in(dir / "run.rec");
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_GT(lines.size(), 20u);
  std::ofstream cut(dir / "cut.rec");
  for (std::size_t i = 0; i + 10 < lines.size(); ++i) cut << lines[i] << "\n";
  cut << lines[lines.size() - 10].substr(0, 7);  // the half line a kill leaves
  cut.close();
  const Outcome r = Play(dir / "cut.rec");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("did not quit in order"), std::string::npos) << r.out;

  std::ofstream(dir / "junk.rec") << "{\"not\": \"a recording\"}\n";
  const Outcome junk = Play(dir / "junk.rec");
  EXPECT_EQ(junk.code, 1);
  EXPECT_NE(junk.err.find("not a zem-cleaner recording"), std::string::npos) << junk.err;
}

// Mouse events through the window, as a hand at a mouse makes them (the bot decides where
// to press, the events go through SDL's queue and the window's event pump), on the wall
// clock's frame deltas; the recording replays headless to the same final save data.
TEST_F(Replay, AWindowedSessionWithTheMouseReplaysHeadlessToTheSameSave) {
  const fs::path played = dir / "played", recording = dir / "window.rec";
  std::vector<StoredValue> saved;
  {
    app::RunRecorder recorder;
    ASSERT_TRUE(recorder.Open(recording.string(), nullptr));
    app::SessionOptions so;
    so.dataDir = played.string();
    so.logToStderr = false;
    so.remoteConfigDelay = 0.5f;
    app::RunSetup setup;
    setup.scene = app::DefaultScenePath();
    setup.sceneFiles = app::SceneStamps(setup.scene);
    setup.remoteConfigFile = app::DefaultDataFile("remote_config.json");
    setup.settings.push_back({"remote_config", setup.remoteConfigFile, app::FileHash(setup.remoteConfigFile)});
    setup.remoteConfigDelay = so.remoteConfigDelay;
    setup.headless = false;
    so.beforeScene = [&](Engine& e) { recorder.Begin(e, setup); };
    std::string error;
    auto session = app::GameSession::Open(so, &error);
    ASSERT_NE(session, nullptr) << error;
    Engine& engine = session->engine();
    WindowOptions wo;
    wo.offscreen = true;
    wo.hidden = true;
    DrawFailure failure = DrawFailure::None;
    auto window = Renderer::Create(engine, wo, &error, &failure);
    if (!window) ZEM_NO_RENDERER(failure, error);

    app::AutoplayBot bot(engine, 1);
    bot.SetFinger([&](app::AutoplayBot::FingerEvent what, Vec2 p) {
      SDL_Event e{};
      const int x = int(std::lround(p.x - 0.5f)), y = int(std::lround(float(engine.screen.height) - 0.5f - p.y));
      if (what == app::AutoplayBot::FingerEvent::Move) {
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = SDL_BUTTON_LMASK;
      } else {
        e.type = what == app::AutoplayBot::FingerEvent::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
      }
      SDL_PushEvent(&e);
    });
    app::LevelTimer timer;
    int frames = 0;
    window->RunWindowed([&] {
      timer.Poll(engine.clock().time);
      if (bot.done() || bot.failed() || ++frames > 60 * 120) engine.RequestQuit();
      bot.BeforeFrame();
    });
    session->MarkQuit();
    ASSERT_TRUE(bot.done()) << bot.failure();
    recorder.Finish(engine, timer.levels());
    saved = Snapshot(KeyValueStore::Default());
  }
  int mouse = 0, deltas = 0;
  for (const json& j : ReadJsonLines(recording)) {
    mouse += j.value("in", "") == "mouse";
    deltas += j.contains("dt");
  }
  EXPECT_GT(mouse, 10);
  EXPECT_GT(deltas, 10) << "wall-clock frames differ in length";

  const Outcome r = Play(recording);
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("replay: the same"), std::string::npos) << r.out;
  EXPECT_EQ(SaveOf(dir / "replayed"), saved);
  bool levelSaved = false;
  for (const StoredValue& v : saved) levelSaved |= v.key == "Zem_cleaner_004__current_level" && v.i == 1;
  EXPECT_TRUE(levelSaved);
}

}  // namespace
}  // namespace zem::test
