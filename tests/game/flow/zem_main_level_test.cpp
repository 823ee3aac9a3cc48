// The level side of the controller: stages, captions and panels, the level counter, the
// tutorial hand, the help pulse, the wash check and what the scene loader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "engine/core/graphics.hpp"
#include "engine/device/haptics.hpp"
#include "engine/paint/paint.hpp"
#include "engine/physics/physics.hpp"
#include "game/flow/zem_main_fixture.hpp"
#include "game/flow/zem_walls_fade.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_trash.hpp"
#include "game/ui/zem_figures.hpp"
#include "game/ui/zem_hint.hpp"

namespace zem::test {
namespace {

using sdk::ProgressionStatus;

// The walls go off the moment the wash stage starts; what the player sees fade is a copy of
// their meshes that draws and nothing else, gone after the fade.
TEST_F(ZemMainTest, WallsGoOffAtTheWashStartAndOnlyAFadingCopyOfTheirMeshesStays) {
  Load(0);
  auto& fade = engine->Find("Game")->AddComponent<Zem_WallsFade>();
  fade._TIME = 0.4f;
  Zem_State::DoAction("trash", "drop");
  Zem_State::DoAction("trash", "drop");
  main->OnNext();
  Zem_State::DoAction("rep", "repair");
  EXPECT_EQ(fade.fading(), nullptr) << "nothing before the wash stage";
  main->OnNext();
  ASSERT_EQ(Zem_State::stage(), Stages::wash);
  Object* wall = LevelObject("Wall");
  EXPECT_FALSE(wall->activeSelf()) << "off at once";
  Object* copy = fade.fading();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->children().size(), 1u);
  Object& piece = *copy->children()[0];
  EXPECT_EQ(piece.components().size(), 1u) << "a mesh renderer alone: no collider, no wall";
  auto* mesh = piece.GetComponent<MeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->mesh, wall->GetComponent<MeshRenderer>()->mesh);
  EXPECT_TRUE(mesh->material.transparent);
  EXPECT_NEAR(glm::distance(piece.transform().lossyScale(), wall->transform().lossyScale()), 0, 1e-5);
  EXPECT_NEAR(glm::distance(piece.transform().position(), wall->transform().position()), 0, 1e-5);
  EXPECT_EQ(copy->parent(), nullptr) << "not part of the level";

  float alpha = 1;
  for (int i = 0; i < 10; ++i) {  // 0.2 s
    Frame();
    ASSERT_TRUE(mesh->object().IsAlive());
    EXPECT_LT(mesh->material.color.w, alpha);
    alpha = mesh->material.color.w;
  }
  EXPECT_GT(alpha, 0.1f);
  EXPECT_LT(piece.transform().position().y, wall->transform().position().y) << "sinking";
  Frame(12);
  EXPECT_EQ(fade.fading(), nullptr) << "gone after the fade";
  EXPECT_FALSE(wall->activeSelf());
}

TEST_F(ZemMainTest, LevelRunsThroughItsStagesWithCaptionsPanelsAndAnalytics) {
  Load(0);
  EXPECT_EQ(Zem_State::stage(), Stages::trash);
  EXPECT_EQ(Line("Canvas/Play/Caption"), "PICKUP THE TRASH");
  EXPECT_TRUE(Outlines()->enabled());
  EXPECT_EQ(Percent(), "0 %");
  ASSERT_EQ(main->trash().size(), 2u);
  ASSERT_EQ(main->repairables().size(), 1u);
  ASSERT_EQ(main->dirty().size(), 2u);
  ASSERT_EQ(main->walls().size(), 1u);

  Zem_State::DoAction("trash", "drop");
  EXPECT_EQ(Percent(), "50 %");
  EXPECT_FALSE(engine->Find("Canvas/Stage")->activeSelf());
  Zem_State::DoAction("trash", "drop");
  EXPECT_EQ(Zem_State::stage(), Stages::finish_trash);
  EXPECT_EQ(Percent(), "100 %");
  EXPECT_TRUE(engine->Find("Canvas/Stage")->activeSelf());
  EXPECT_TRUE(engine->Find("Canvas/Next")->activeSelf());
  EXPECT_FALSE(engine->Find("Canvas/Play")->activeSelf());
  EXPECT_EQ(Line("Canvas/Stage/Line"), "STAGE COMPLETE");
  EXPECT_EQ(Line("Canvas/Play/Caption"), "");

  Outlines()->SetEnabled(false);
  main->OnNext();
  EXPECT_EQ(Zem_State::stage(), Stages::move);
  EXPECT_EQ(Line("Canvas/Play/Caption"), "CORRECT THE FURNITURE");
  EXPECT_TRUE(Outlines()->enabled());
  EXPECT_EQ(Percent(), "0 %");
  EXPECT_FALSE(engine->Find("Canvas/Stage")->activeSelf());
  EXPECT_FALSE(engine->Find("Canvas/Next")->activeSelf());
  EXPECT_TRUE(engine->Find("Canvas/Play")->activeSelf());
  EXPECT_EQ(Line("Canvas/Stage/Line"), "");

  Zem_State::DoAction("rep", "repair");
  EXPECT_EQ(Zem_State::stage(), Stages::finish_move);
  EXPECT_EQ(Line("Canvas/Stage/Line"), "STAGE COMPLETE");

  main->OnNext();
  EXPECT_EQ(Zem_State::stage(), Stages::wash);
  EXPECT_EQ(Line("Canvas/Play/Caption"), "WASH AWAY THE DIRT");
  EXPECT_TRUE(engine->Find("Brush")->activeSelf());
  EXPECT_FALSE(LevelObject("Wall")->activeSelf());

  // Wash everything off; the level completes on the next physics step.
  for (Zem_Dirty* d : main->dirty()) {
    auto& s = *d->object().GetComponent<PaintableSurface>();
    for (int y = 0; y < s.texture().height(); ++y)
      for (int x = 0; x < s.texture().width(); ++x) {
        PaintHit hit;
        hit.position = s.TexelToWorld(x, y);
        engine->Find("Brush")->GetComponent<SpherePainter>()->PaintOn(s, hit);
      }
  }
  Frame();
  EXPECT_EQ(Zem_State::stage(), Stages::win);
  EXPECT_EQ(Line("Canvas/Stage/Line"), "LEVEL COMPLETE");
  EXPECT_FALSE(engine->Find("Brush")->activeSelf());
  EXPECT_EQ(KeyValueStore::Default().GetInt("Zem_cleaner_004__current_level"), 1);
  ASSERT_FALSE(Haptics::Recorded().empty()) << "the completed level vibrates";
  EXPECT_EQ(Haptics::Recorded().back(), HapticPulse::HeavyImpact);

  main->OnNext();
  EXPECT_EQ(Zem_State::stage(), Stages::trash);
  const std::vector<std::pair<ProgressionStatus, std::string>> expected = {
      {ProgressionStatus::Start, "1"}, {ProgressionStatus::Complete, "1"}, {ProgressionStatus::Start, "2"}};
  EXPECT_EQ(Progressions(), expected);
  for (const auto& e : sdk::Analytics::StandIn(*engine)->Events()) EXPECT_FALSE(e.score.has_value());
}

// A counter at or past the end, or below zero, plays the first template (and shows its
// tutorial) without saving the wrapped value; a counter inside the list plays its template.
struct CounterCase {
  std::int32_t stored;
  const char* templateRoot;
  const char* analyticsLevel;
  bool hand;
};

class ZemMainCounterTest : public ZemMainTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(ZemMainCounterTest, StoredCounterPicksTheTemplateAndOnlyTheFirstShowsTheHand) {
  const CounterCase& c = GetParam();
  Load(c.stored);
  EXPECT_EQ(main->level()->name(), c.templateRoot);
  ASSERT_EQ(Progressions().size(), 1u);
  EXPECT_EQ(Progressions()[0].second, c.analyticsLevel);
  EXPECT_EQ(Hand()->activeSelf(), c.hand);
  EXPECT_EQ(Line("Canvas/HintLine"), c.hand ? "drag and drop to the box" : "");
  EXPECT_EQ(KeyValueStore::Default().GetInt("Zem_cleaner_004__current_level"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Counters, ZemMainCounterTest,
                         ::testing::Values(CounterCase{0, "Room", "1", true}, CounterCase{1, "NoDirt", "2", false},
                                           CounterCase{2, "Room", "1", true}, CounterCase{-1, "Room", "1", true},
                                           CounterCase{std::numeric_limits<std::int32_t>::min(), "Room", "1", true},
                                           CounterCase{std::numeric_limits<std::int32_t>::max(), "Room", "1", true}));

TEST_F(ZemMainTest, TutorialLinesFollowTheStagesOfTheFirstTemplate) {
  Load(0);
  Zem_State::DoAction("trash", "drop");
  Zem_State::DoAction("trash", "drop");
  main->OnNext();
  EXPECT_TRUE(Hand()->activeSelf());
  EXPECT_EQ(Line("Canvas/HintLine"), "tap to correct");
  Zem_State::DoAction("rep", "repair");  // the first finished repair hides the hand
  EXPECT_FALSE(Hand()->activeSelf());
  EXPECT_EQ(Line("Canvas/HintLine"), "");
  main->OnNext();
  EXPECT_TRUE(Hand()->activeSelf());
  EXPECT_EQ(Line("Canvas/HintLine"), "touch and move");
}

TEST_F(ZemMainTest, HelpIsIgnoredWhileTheOutlinesAreOn) {
  Load(1);
  ASSERT_TRUE(Outlines()->enabled());  // the stage start switched them on
  EventSystem::SetSelected(HelpButton());
  main->OnHelp();
  EXPECT_EQ(Outlines()->dilationPasses, 6);
  EXPECT_EQ(EventSystem::selected(), HelpButton()) << "an ignored press keeps the selection";

  Outlines()->SetEnabled(false);
  main->OnHelp();
  EXPECT_TRUE(Outlines()->enabled());
  EXPECT_EQ(Outlines()->dilationPasses, 10);
  EXPECT_EQ(EventSystem::selected(), nullptr);

  // A second press during the pulse is ignored too: the pulse keeps its own timing.
  Frame(10);
  const float shift = Outlines()->dilationShift;
  main->OnHelp();
  EXPECT_EQ(Outlines()->dilationShift, shift);
  Frame(150);
  EXPECT_FALSE(Outlines()->enabled());
}

TEST_F(ZemMainTest, HelpPulseSwellsThreeTimesAndAlwaysEndsWithTheOutlinesOff) {
  Load(1);
  Zem_State::DoAction("trash", "drop");
  ASSERT_EQ(Zem_State::stage(), Stages::finish_trash);
  Outlines()->SetEnabled(false);
  main->OnHelp();
  // The first step ran inside OnHelp and counted that frame off already.
  EXPECT_EQ(Outlines()->dilationPasses, 10);
  Frame(24);  // elapsed 0.5 s of 3: the first swell peaks
  EXPECT_NEAR(Outlines()->dilationShift, std::fabs(std::sin(0.5f / 3.0f * 9.424778f)), 0.05f);
  Frame(25);  // elapsed 1.0 s: between two swells
  EXPECT_NEAR(Outlines()->dilationShift, 0.0f, 0.05f);

  main->OnNext();  // the furniture stage switches the outlines on during the pulse
  ASSERT_EQ(Zem_State::stage(), Stages::move);
  Frame(97);
  EXPECT_TRUE(Outlines()->enabled()) << "still pulsing just before the end";
  Frame(5);
  EXPECT_FALSE(Outlines()->enabled());
  EXPECT_EQ(Outlines()->dilationPasses, 6);
  EXPECT_FLOAT_EQ(Outlines()->dilationShift, 1.0f);
}

TEST_F(ZemMainTest, WashCheckPassesTheTargetOnceWithTheBarAtFullInThatStep) {
  Load(0);
  SkipToWash();
  Frame();
  EXPECT_EQ(Zem_State::stage(), Stages::wash);
  EXPECT_EQ(Percent(), "0 %");

  // Far more than the 20 texels each patch asks for: the washed amount overshoots.
  engine->Find("Brush")->GetComponent<SpherePainter>()->radius = 1.0f;
  for (Zem_Dirty* d : main->dirty()) {
    auto& s = *d->object().GetComponent<PaintableSurface>();
    PaintHit hit;
    hit.position = s.Frame().centre;
    engine->Find("Brush")->GetComponent<SpherePainter>()->PaintOn(s, hit);
  }
  ASSERT_GT(main->dirty()[0]->GetCurrent(), main->dirty()[0]->GetTarget());
  Frame();
  EXPECT_EQ(Zem_State::stage(), Stages::win);
  EXPECT_EQ(Percent(), "100 %");
  EXPECT_FLOAT_EQ(Fill(), 1.0f);

  Frame(20);
  EXPECT_EQ(LogCount("EVT: main:finish__wash"), 1);
  EXPECT_EQ(LogCount("EVT: main:start_win"), 1);
  int completes = 0;
  for (const auto& [status, name] : Progressions()) completes += status == ProgressionStatus::Complete;
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(KeyValueStore::Default().GetInt("Zem_cleaner_004__current_level"), 1);
}

// 0 of 0 to wash counts as done: the first wash step completes the level and the bar reads
// 100 %, never a figure made from 0 / 0.
TEST_F(ZemMainTest, TemplateWithoutDirtEndsTheWashAtOnceShowingFull) {
  Load(1);
  ASSERT_EQ(main->level()->name(), "NoDirt");
  SkipToWash();
  Frame();
  EXPECT_EQ(Zem_State::stage(), Stages::win);
  EXPECT_EQ(Percent(), "100 %");
  EXPECT_FLOAT_EQ(Fill(), 1.0f);
  EXPECT_EQ(KeyValueStore::Default().GetInt("Zem_cleaner_004__current_level"), 2);
}

// The loader refuses a controller that lacks what it cannot work without, naming the field.
TEST_F(ZemMainTest, SceneWithoutTemplatesOrReferencesIsALoadError) {
  std::ifstream in(ScenePath());
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string scene = buf.str();
  struct Case {
    const char* from;
    const char* to;
    const char* field;
  };
  const Case cases[] = {
      {"\"_LEVELS\": [\"Room\", \"NoDirt\"]", "\"_LEVELS\": []", "_LEVELS"},
      {"\"_LEVELS\": [\"Room\", \"NoDirt\"]", "\"_LEVELS\": [\"Room\", null]", "_LEVELS"},
      {"\"_DRAG\": \"DragRig\",", "", "_DRAG"},
      {"\"_STORAGE\": \"Storage\"", "\"_STORAGE\": null", "_STORAGE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string text = scene;
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
    data::LoadResult r = data::LoadSceneText(*engine, text, "broken.json");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(std::string("Zem_Main.") + c.field), std::string::npos) << r.error;
    EXPECT_EQ(engine->Find("Game"), nullptr);
  }
}

// --- stage ends, the next button and the level after ---------------------------------------

// The next button on the level-complete panel removes the finished room and builds the next
// one at the top level of the scene: the player sees one room, and it does not hang under
// the controller's object.
TEST_F(ZemMainTest, NextAfterTheLevelReplacesTheRoomAtTheTopOfTheScene) {
  Load(1);  // NoDirt: its wash ends at once
  Object* finished = main->level();
  SkipToWash();
  Frame();
  ASSERT_EQ(Zem_State::stage(), Stages::win);
  main->OnNext();
  EXPECT_FALSE(finished->IsAlive());
  Frame();
  EXPECT_EQ(engine->Find("NoDirt"), nullptr);
  ASSERT_NE(main->level(), nullptr);
  EXPECT_EQ(main->level()->name(), "Room");
  EXPECT_EQ(main->level()->parent(), nullptr);
  int rooms = 0;
  for (Object* root : engine->roots()) rooms += root->GetComponentInChildren<Zem_Trash>() != nullptr;
  EXPECT_EQ(rooms, 1);
}

// What a listener of the hub sees at each of the controller's sends, through a whole level and
// into the next: which side effects come before the send and which after it.
TEST_F(ZemMainTest, EachSendComesBetweenTheSideEffectsBeforeAndAfterIt) {
  struct Seen {
    std::string send;
    int counter;         // the stored level counter
    std::size_t events;  // progression events reported so far
    bool brush, panel;   // the brush's object and the stage panel shown
    std::string caption, percent;
    std::size_t pulses;  // haptic pulses so far
    bool firstRoom;      // the first level's room is active
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  Object* firstRoom = nullptr;  // taken at the first send, when the room exists
  struct Listener {
    std::function<void(const char*)> Note;
    void StartTrash() { Note("start_trash"); }
    void FinishTrash() { Note("finish_trash"); }
    void StartMove() { Note("start_move"); }
    void FinishMove() { Note("finish_move"); }
    void StartWash() { Note("start_wash"); }
    void FinishWash() { Note("finish__wash"); }
    void StartWin() { Note("start_win"); }
  } listener{[&](const char* send) {
    if (!firstRoom && main) firstRoom = main->level();
    seen.push_back({send, int(KeyValueStore::Default().GetInt("Zem_cleaner_004__current_level")), Progressions().size(),
                    engine->Find("Brush")->activeSelf(), engine->Find("Canvas/Stage")->activeSelf(),
                    Line("Canvas/Play/Caption"), Percent(), Haptics::Recorded().size(),
                    firstRoom && firstRoom->activeInHierarchy()});
  }};
  Zem_State::evt_main_start_trash.Subscribe<&Listener::StartTrash>(&listener);
  Zem_State::evt_main_finish_trash.Subscribe<&Listener::FinishTrash>(&listener);
  Zem_State::evt_main_start_move.Subscribe<&Listener::StartMove>(&listener);
  Zem_State::evt_main_finish_move.Subscribe<&Listener::FinishMove>(&listener);
  Zem_State::evt_main_start_wash.Subscribe<&Listener::StartWash>(&listener);
  Zem_State::evt_main_finish_wash.Subscribe<&Listener::FinishWash>(&listener);
  Zem_State::evt_main_start_win.Subscribe<&Listener::StartWin>(&listener);

  Load(0);
  SkipToWash();
  WashAll();
  Frame();
  ASSERT_EQ(Zem_State::stage(), Stages::win);
  main->OnNext();

  const std::string trash = "PICKUP THE TRASH", move = "CORRECT THE FURNITURE", wash = "WASH AWAY THE DIRT";
  const std::vector<Seen> expected = {
      // send counter, events, brush, panel, caption, percent, pulses, first room
      {"start_trash", 0, 1, false, false, trash, "0 %", 0, true},     // the start reported first
      {"finish_trash", 0, 1, false, false, trash, "100 %", 0, true},  // the panel comes after
      {"start_move", 0, 1, false, false, "", "100 %", 0, true},       // bar and caption after
      {"finish_move", 0, 1, false, false, move, "100 %", 0, true},
      {"start_wash", 0, 1, true, false, "", "0 %", 0, true},  // the brush is on before
      // The completion is reported before it, the save comes after; the bar catches up
      // after both sends, in the same step.
      {"finish__wash", 0, 2, true, false, wash, "0 %", 0, true},
      {"start_win", 1, 2, false, true, "", "0 %", 1, true},         // saved, brush off, vibrated
      {"start_trash", 1, 3, false, false, trash, "0 %", 1, false},  // the room played is off
  };
  EXPECT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < std::min(seen.size(), expected.size()); ++i) {
    SCOPED_TRACE(expected[i].send + " (send " + std::to_string(i) + ")");
    const Seen& a = seen[i];
    const Seen& e = expected[i];
    EXPECT_EQ(a.send, e.send);
    EXPECT_EQ(a.counter, e.counter);
    EXPECT_EQ(a.events, e.events);
    EXPECT_EQ(a.brush, e.brush);
    EXPECT_EQ(a.panel, e.panel);
    EXPECT_EQ(a.caption, e.caption);
    EXPECT_EQ(a.percent, e.percent);
    EXPECT_EQ(a.pulses, e.pulses);
    EXPECT_EQ(a.firstRoom, e.firstRoom);
  }
  Zem_State::evt_main_start_trash.Unsubscribe<&Listener::StartTrash>(&listener);
  Zem_State::evt_main_finish_trash.Unsubscribe<&Listener::FinishTrash>(&listener);
  Zem_State::evt_main_start_move.Unsubscribe<&Listener::StartMove>(&listener);
  Zem_State::evt_main_finish_move.Unsubscribe<&Listener::FinishMove>(&listener);
  Zem_State::evt_main_start_wash.Unsubscribe<&Listener::StartWash>(&listener);
  Zem_State::evt_main_finish_wash.Unsubscribe<&Listener::FinishWash>(&listener);
  Zem_State::evt_main_start_win.Unsubscribe<&Listener::StartWin>(&listener);
}

// Each finished repair moves the bar by one piece's share, read while the stage still runs.
TEST_F(ZemMainTest, FurnitureBarSharesRepairsOverEveryPiece) {
  LoadLevels(R"(["Room", "Workshop"])", 1);
  ASSERT_EQ(main->repairables().size(), 3u);
  ASSERT_EQ(main->trash().size(), 1u);
  Zem_State::DoAction("trash", "drop");
  main->OnNext();
  ASSERT_EQ(Zem_State::stage(), Stages::move);
  const char* shown[] = {"33 %", "66 %", "100 %"};
  for (int i = 0; i < 3; ++i) {
    Zem_State::DoAction("rep", "repair");
    EXPECT_EQ(Percent(), shown[i]);
    EXPECT_EQ(Zem_State::stage(), i < 2 ? Stages::move : Stages::finish_move);
  }
}

// The celebration burst plays when the trash stage ends, when the furniture stage ends and
// when the level is complete, and at no other step.
TEST_F(ZemMainTest, WinBurstPlaysAtEachStageEndAndAtTheLevelEnd) {
  Load(1);
  auto* burst = engine->Find("WinBurst")->GetComponent<ParticleSystem>();
  struct Row {
    const char* what;
    std::function<void()> act;
    Stages stage;
    bool plays;
  };
  const Row rows[] = {
      {"level start", [] {}, Stages::trash, false},
      {"last item dropped", [] { Zem_State::DoAction("trash", "drop"); }, Stages::finish_trash, true},
      {"next", [this] { main->OnNext(); }, Stages::move, false},
      {"last piece repaired", [] { Zem_State::DoAction("rep", "repair"); }, Stages::finish_move, true},
      {"next", [this] { main->OnNext(); }, Stages::wash, false},
      {"washed", [this] { Frame(); }, Stages::win, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    burst->Stop();
    r.act();
    EXPECT_EQ(Zem_State::stage(), r.stage);
    EXPECT_EQ(burst->IsPlaying(), r.plays);
  }
}

// The brush is switched on before the wash stage is announced, so it hears the announcement
// and starts every wash from its start pose, also after the last level moved it.
TEST_F(ZemMainTest, BrushStartsTheNextLevelsWashFromItsStartPose) {
  Load(0);
  SkipToWash();
  Transform& brush = engine->Find("Brush")->transform();
  const Vec3 startPos = brush.position();
  const Quat startRot = brush.rotation();
  brush.SetPose({2, 0.03f, -3}, EulerDegrees({0, 75, 0}));  // where touch control left it
  WashAll();
  Frame();
  ASSERT_EQ(Zem_State::stage(), Stages::win);
  main->OnNext();
  ASSERT_EQ(main->level()->name(), "NoDirt");
  SkipToWash();
  EXPECT_TRUE(glm::all(glm::lessThan(glm::abs(brush.position() - startPos), Vec3(1e-4f))));
  EXPECT_GT(std::fabs(glm::dot(brush.rotation(), startRot)), 0.99999f);
}

// Whatever stage the next button is pressed in, it clears the UI selection afterwards, so
// touch control sees the touches again.
TEST_F(ZemMainTest, NextButtonClearsTheUiSelectionInEveryStage) {
  Load(1);
  struct Row {
    const char* what;
    std::function<void()> reach;
    Stages stage;
  };
  const Row rows[] = {
      {"trash stage", [] {}, Stages::trash},
      {"trash done", [] { Zem_State::DoAction("trash", "drop"); }, Stages::finish_trash},
      {"furniture done", [] { Zem_State::DoAction("rep", "repair"); }, Stages::finish_move},
      {"level done", [this] { Frame(); }, Stages::win},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.reach();
    ASSERT_EQ(Zem_State::stage(), r.stage);
    EventSystem::SetSelected(HelpButton());
    main->OnNext();
    EXPECT_EQ(EventSystem::selected(), nullptr);
  }
}

// --- the tutorial hand ----------------------------------------------------------------------

// A hand left up in the first template's wash stage is taken down as soon as the next
// template starts, with its line.
TEST_F(ZemMainTest, LaterTemplatesStartWithTheHandHidden) {
  Load(0);
  SkipToWash();
  for (Zem_Dirty* d : main->dirty()) d->_MAX_CNT = 0;
  WashAll();
  Frame();
  ASSERT_EQ(Zem_State::stage(), Stages::win);
  ASSERT_TRUE(Hand()->activeSelf()) << "no touch hid it";
  main->OnNext();
  ASSERT_EQ(main->level()->name(), "NoDirt");
  EXPECT_FALSE(Hand()->activeSelf());
  EXPECT_EQ(Line("Canvas/HintLine"), "");
}

// The first template's glide hints run from the first item to the bin over 1.6 s and from
// the brush to the second dirt patch over 2 s: the hand reaches the target's canvas point
// when that time is up, not a frame before.
struct GlideCase {
  const char* stage;
  float seconds;
};

class ZemMainGlideTest : public ZemMainTest, public ::testing::WithParamInterface<GlideCase> {};

TEST_P(ZemMainGlideTest, GlideHintAimsAtItsTargetAndTakesItsTime) {
  const GlideCase& c = GetParam();
  Load(0);
  const bool wash = std::string(c.stage) == "wash";
  if (wash) SkipToWash();
  const Transform& from = wash ? engine->Find("Brush")->transform() : main->trash()[0]->transform();
  const Transform& to = wash ? main->dirty()[1]->transform() : LevelObject("Bin")->transform();
  Vec2 p, q;
  ASSERT_TRUE(Zem_Hint::CanvasPoint(*engine, from.position(), p));
  ASSERT_TRUE(Zem_Hint::CanvasPoint(*engine, to.position(), q));
  auto* hand = Hand()->GetComponent<RectTransform>();
  EXPECT_LT(glm::distance(hand->anchoredPosition, p), glm::distance(p, q) * 0.1f) << "starts at its source";
  // The wash glide starts now; the trash glide started in the frame that Load ran.
  int frames = wash ? 0 : 1;
  while (glm::distance(hand->anchoredPosition, q) > 0.01f && frames < 200) {
    Frame();
    ++frames;
  }
  EXPECT_NEAR(float(frames) * kStep, c.seconds, kStep + 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Stages, ZemMainGlideTest, ::testing::Values(GlideCase{"trash", 1.6f}, GlideCase{"wash", 2.0f}),
                         [](const auto& info) { return std::string(info.param.stage); });

// --- the wash check ---------------------------------------------------------------------------

// The target is summed over every patch: the first patch washed far past its own small target
// leaves the level running, the bar at the share of all the patches together.
TEST_F(ZemMainTest, WashTargetAndAmountAreSummedOverEveryPatch) {
  Load(0);
  SkipToWash();
  main->dirty()[0]->_MAX_CNT = 10;
  main->dirty()[1]->_MAX_CNT = 1000;
  WashAll();
  Frame();
  EXPECT_EQ(Zem_State::stage(), Stages::wash);
  std::int32_t target = 0, washed = 0;
  for (Zem_Dirty* d : main->dirty()) {
    target += d->GetTarget();
    washed += d->GetCurrent();
  }
  ASSERT_GT(main->dirty()[0]->GetCurrent(), main->dirty()[0]->GetTarget());
  ASSERT_GT(main->dirty()[1]->GetCurrent(), 0);
  EXPECT_EQ(Percent(), Zem_Figures::Percent(float(washed) / float(target)));
  EXPECT_EQ(Percent(), "50 %");
}

}  // namespace
}  // namespace zem::test
