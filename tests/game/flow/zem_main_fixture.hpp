#pragma once
// A level-controller test: a fresh engine (the hub at `start`), the fixture scene loaded
// with a chosen stored level counter, and helpers to press, move and lift one finger. Frames
// are 0.02 s, so every frame runs exactly one physics step.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/device/haptics.hpp"
#include "engine/input/input.hpp"
#include "engine/paint/paint.hpp"
#include "engine/store/store.hpp"
#include "engine/text/typewriter.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/game_types.hpp"
#include "game/objects/zem_dirty.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "support/scene_test.hpp"

namespace zem::test {

class ZemMainTest : public SceneTest {
 protected:
  static constexpr float kStep = 0.02f;  // one physics step per frame

  void SetUp() override {
    SceneTest::SetUp();
    sdk::Analytics::UseStandIn(*engine);  // as the session does: its events are read back
    RegisterGameTypes(data::Registry::Global());
  }

  static std::string ScenePath() { return SourcePath("tests/game/flow/fixtures/zem_main_scene.json"); }

  // Loads the fixture with the stored counter set to `level` and runs the first frame, in
  // which the controller starts and builds its level.
  void Load(std::int32_t level = 0) {
    KeyValueStore::Default().SetInt("Zem_cleaner_004__current_level", level);
    data::LoadResult r = data::LoadScene(*engine, ScenePath());
    ASSERT_TRUE(r.ok) << r.error;
    main = engine->Find("Game")->GetComponent<Zem_Main>();
    ASSERT_NE(main, nullptr);
    Frame();
    ASSERT_NE(main->level(), nullptr);
  }

  // The same with another level list (a JSON list of the fixture's template names).
  void LoadLevels(const std::string& levels, std::int32_t level) {
    std::ifstream in(ScenePath());
    std::stringstream text;
    text << in.rdbuf();
    std::string scene = text.str();
    const std::string list = "\"_LEVELS\": [\"Room\", \"NoDirt\"]";
    const auto at = scene.find(list);
    ASSERT_NE(at, std::string::npos);
    scene.replace(at, list.size(), "\"_LEVELS\": " + levels);
    KeyValueStore::Default().SetInt("Zem_cleaner_004__current_level", level);
    data::LoadResult r = data::LoadSceneText(*engine, scene, ScenePath());
    ASSERT_TRUE(r.ok) << r.error;
    main = engine->Find("Game")->GetComponent<Zem_Main>();
    Frame();
    ASSERT_NE(main->level(), nullptr);
  }

  void Frame(int n = 1) { Step(n, kStep); }

  Object* LevelObject(const std::string& path) const { return main->level()->Find(path); }
  template <class T>
  T* LevelComponent(const std::string& path) const {
    Object* o = LevelObject(path);
    return o ? o->GetComponent<T>() : nullptr;
  }

  Vec2 Screen(Vec3 world) const {
    Vec3 s = Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }
  void Down(Vec2 p) { Input::Of(*engine).InjectTouchDown(0, p); }
  void MoveFinger(Vec2 p) { Input::Of(*engine).InjectTouchMove(0, p); }
  void Up() { Input::Of(*engine).InjectTouchUp(0); }

  std::string Percent() const { return engine->Find("Canvas/Bar/Percent")->GetComponent<Text>()->text; }
  float Fill() const { return engine->Find("Canvas/Bar/Fill")->GetComponent<Image>()->fillAmount; }
  std::string Line(const std::string& path) const { return engine->Find(path)->GetComponent<Typewriter>()->fullText(); }
  Object* Hand() const { return engine->Find("Canvas/Hand"); }
  OutlineRenderer* Outlines() const { return engine->Find("Camera")->GetComponent<OutlineRenderer>(); }
  Button* HelpButton() const { return engine->Find("Canvas/Play/Help")->GetComponent<Button>(); }

  // Drops every trash item and finishes every repair through the hub, pressing next after each
  // stage, so the level is in its wash stage.
  void SkipToWash() {
    for (std::size_t i = 0; i < main->trash().size(); ++i) Zem_State::DoAction("trash", "drop");
    ASSERT_EQ(Zem_State::stage(), Stages::finish_trash);
    main->OnNext();
    for (std::size_t i = 0; i < main->repairables().size(); ++i) Zem_State::DoAction("rep", "repair");
    ASSERT_EQ(Zem_State::stage(), Stages::finish_move);
    main->OnNext();
    ASSERT_EQ(Zem_State::stage(), Stages::wash);
  }

  // Paints every texel of every dirt patch of the level with the brush's painter.
  void WashAll() {
    auto* painter = engine->Find("Brush")->GetComponent<SpherePainter>();
    for (Zem_Dirty* d : main->dirty()) {
      auto& s = *d->object().GetComponent<PaintableSurface>();
      for (int y = 0; y < s.texture().height(); ++y)
        for (int x = 0; x < s.texture().width(); ++x) {
          PaintHit hit;
          hit.position = s.TexelToWorld(x, y);
          painter->PaintOn(s, hit);
        }
    }
  }

  // Progression events (status, name) recorded by the analytics stand-in.
  std::vector<std::pair<sdk::ProgressionStatus, std::string>> Progressions() {
    std::vector<std::pair<sdk::ProgressionStatus, std::string>> out;
    for (const auto& e : sdk::Analytics::StandIn(*engine)->Events())
      if (e.kind == sdk::AnalyticsEvent::Kind::Progression) out.emplace_back(e.status, e.p0);
    return out;
  }

  Zem_Main* main = nullptr;
};

}  // namespace zem::test
