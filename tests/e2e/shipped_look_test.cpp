// What a player sees of the shipped scene and rooms: help shows what is left of the current
// stage and nothing of another, every button answers a press, and the HUD names the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_session.hpp"
#include "engine/core/graphics.hpp"
#include "engine/paint/paint.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_trash.hpp"
#include "game/ui/zem_btn.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr float kStep = 0.02f;
constexpr int kTemplates = 5;

class ShippedLookTest : public ::testing::Test {
 protected:
  void SetUp() override { dataDir = TempDir("look"); }
  void TearDown() override {
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }
  void Open(int level) {
    session.reset();
    app::SessionOptions o;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    KeyValueStore::Default().SetInt("Zem_cleaner_004__current_level", level);
    Frame();
    main = session->main();
    ASSERT_NE(main->level(), nullptr);
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) session->engine().RunFrame(kStep);
  }
  // Names of the level's objects whose outline is on.
  std::vector<std::string> Outlined() const {
    std::vector<std::string> out;
    for (Outline* o : main->level()->GetComponentsInChildren<Outline>())
      if (o->enabled() && o->object().IsAlive()) out.push_back(o->object().name());
    return out;
  }
  template <class T>
  std::vector<std::string> NamesOf() const {
    std::vector<std::string> out;
    for (T* c : main->level()->GetComponentsInChildren<T>())
      if (c->object().IsAlive()) out.push_back(c->object().name());
    return out;
  }

  fs::path dataDir;
  std::unique_ptr<app::GameSession> session;
  Zem_Main* main = nullptr;
};

// Trash is outlined in the trash stage, furniture in the repair stage, the dirt in the wash
// stage, each only in its own; the help pulse then shows the dirt that is left.
TEST_F(ShippedLookTest, EachStageOutlinesWhatIsLeftInItAndNothingElse) {
  for (int level = 0; level < kTemplates; ++level) {
    Open(level);
    SCOPED_TRACE(main->level()->name());
    EXPECT_EQ(Outlined(), NamesOf<Zem_Trash>());
    for (Zem_Trash* t : main->level()->GetComponentsInChildren<Zem_Trash>()) {
      t->object().Destroy();  // as each one does when it has landed
      Zem_State::DoAction("trash", "drop");
    }
    Frame();
    ASSERT_EQ(Zem_State::stage(), Stages::finish_trash);
    EXPECT_TRUE(Outlined().empty());
    main->OnNext();
    Frame();
    EXPECT_EQ(Outlined(), NamesOf<Zem_Repair>());
    for (Zem_Repair* r : main->level()->GetComponentsInChildren<Zem_Repair>()) {
      r->object().Destroy();
      Zem_State::DoAction("rep", "repair");
    }
    Frame();
    ASSERT_EQ(Zem_State::stage(), Stages::finish_move);
    main->OnNext();
    Frame();
    ASSERT_EQ(Zem_State::stage(), Stages::wash);
    EXPECT_EQ(Outlined(), NamesOf<Zem_Dirty>());
    auto* renderer = session->engine().Find("Camera")->GetComponent<OutlineRenderer>();
    renderer->SetEnabled(false);  // as the taps of the repair stage left it
    main->OnHelp();
    Frame();
    EXPECT_TRUE(renderer->enabled()) << "help pulses the outlines of the dirt";
  }
}

// A patch counts as washed at about 95 % of its texels, so nobody hunts the last corner.
TEST_F(ShippedLookTest, EachPatchIsDoneAtAboutNinetyFivePercent) {
  for (int level = 0; level < kTemplates; ++level) {
    Open(level);
    for (Zem_Dirty* d : main->dirty()) {
      auto* counter = d->object().GetComponent<ChangedTexelCounter>();
      ASSERT_NE(counter, nullptr);
      const double share = double(d->_MAX_CNT) / double(counter->total());
      EXPECT_TRUE(share >= 0.93 && share <= 0.97) << main->level()->name() << "/" << d->object().name() << ": _MAX_CNT "
                                                  << d->_MAX_CNT << " of " << counter->total() << " texels";
    }
  }
}

TEST_F(ShippedLookTest, TheHudNamesTheLevel) {
  for (int level : {0, 2, 4}) {
    Open(level);
    EXPECT_EQ(session->engine().Find("Canvas/LevelLabel")->GetComponent<Text>()->text,
              "LEVEL " + std::to_string(level + 1));
  }
}

// Every button of the scene shrinks while pressed and springs back when released.
TEST_F(ShippedLookTest, EveryButtonGivesPressFeedback) {
  Open(0);
  int buttons = 0;
  for (Object* root : session->engine().roots())
    for (Button* b : root->GetComponentsInChildren<Button>(true)) {
      SCOPED_TRACE(b->object().name());
      ++buttons;
      const bool active = b->object().activeSelf();
      b->object().SetActive(true);
      b->onPointerDown.Raise();
      Frame(8);
      EXPECT_FLOAT_EQ(b->transform().localScale().x, Zem_Btn::kPressedScale);
      b->onPointerUp.Raise();
      Frame(8);
      EXPECT_FLOAT_EQ(b->transform().localScale().x, 1.0f);
      b->object().SetActive(active);
    }
  EXPECT_GE(buttons, 3);
}

}  // namespace
}  // namespace zem::test
