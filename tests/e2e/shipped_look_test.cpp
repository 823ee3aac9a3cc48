// What a player sees of the shipped scene and rooms: help shows what is left of the current
// stage and nothing of another, every button answers a press, and the HUD names the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "engine/audio/audio.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/ref.hpp"
#include "engine/input/input.hpp"
#include "engine/paint/paint.hpp"
#include "engine/physics/physics.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_drop_help.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_trash.hpp"
#include "game/ui/zem_btn.hpp"
#include "game/ui/zem_sound.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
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
    // The reveal: the walls put away for the wash rise again once the level is won.
    std::vector<Object*> walls;
    for (Zem_Wall* w : main->walls()) walls.push_back(&w->object());
    for (Object* w : walls) ASSERT_FALSE(w->activeSelf());
    Zem_State::DoAction("main", "start_win");
    Frame(30);
    for (Object* w : walls) {
      EXPECT_TRUE(w->activeSelf()) << w->name();
      EXPECT_GT(w->transform().localScale().y, 0.1f) << w->name();
    }
  }
}

// A player holds an item so that it covers the bin's mouth on screen (or beside it) by
// steering the finger: aimed at the mouth, it flies in; held clearly beside the bin, or well
// above it, it does not. Offsets are in units of the mouth's radius on screen. The item is
// first brought round to the side it is aimed from, so its way never crosses the bin.
TEST_F(ShippedLookTest, AnItemHeldOverTheMouthOnScreenIsCaught) {
  struct Aim {
    float dx, dy;
    bool caught;
  };
  const Aim aims[] = {{0, 0, true},     {0.7f, 0, true},  {-0.7f, 0, true},  {0, 0.7f, true},
                      {0, -0.7f, true}, {3.2f, 0, false}, {-3.2f, 0, false}, {0, 7.0f, false}};
  for (int level = 0; level < kTemplates; ++level) {
    for (const Aim& aim : aims) {
      Open(level);
      SCOPED_TRACE(testing::Message() << main->level()->name() << " aim " << aim.dx << ", " << aim.dy);
      Camera* cam = Camera::main();
      Zem_Box* bin = main->level()->GetComponentInChildren<Zem_Box>();
      ASSERT_NE(bin, nullptr);
      Zem_Trash* item = main->trash().front();
      auto screen = [&](Vec3 w) { return Vec2(cam->WorldToScreenPoint(w)); };
      Vec2 finger = screen(item->transform().position());
      Input::Of(session->engine()).InjectTouchDown(0, finger);
      for (int i = 0; i < 20 && !(main->dragged() && main->dragged()->ready()); ++i) Frame();
      ASSERT_EQ(main->dragged(), item);
      ASSERT_TRUE(item->ready());
      bool caught = false;
      // Steers the held item's picture towards a screen point, as a finger would, until it is
      // there or stops getting closer (held back by the room's edge).
      auto steer = [&](Vec2 to, int frames) {
        float best = 1e9f;
        int stalled = 0;
        for (int i = 0; i < frames && !caught && stalled < 8; ++i) {
          Vec2 error = to - screen(item->transform().position());
          if (glm::length(error) < 2) return;
          stalled = glm::length(error) < best - 0.5f ? 0 : stalled + 1;
          best = std::min(best, glm::length(error));
          if (glm::length(error) > 12) error *= 12 / glm::length(error);
          finger += error;
          Input::Of(session->engine()).InjectTouchMove(0, finger);
          Frame();
          const Collider* c = item->object().GetComponent<Collider>();
          caught = !item->object().IsAlive() || (c && !c->enabled());
        }
      };
      const Vec3 mouth = bin->_PART->transform().position();
      const float h = item->transform().position().y;
      const float side = aim.dx == 0 ? 0.0f : (aim.dx > 0 ? 1.6f : -1.6f);
      steer(screen({mouth.x + side, h, 0.5f}), 150);
      if (side != 0) steer(screen({mouth.x + side, h, mouth.z}), 150);
      ASSERT_FALSE(caught) << "caught on the way round";
      // The mouth and its radius on screen (the rim is the bin's half width across).
      const float half = 0.5f * bin->transform().lossyScale().x;
      const Vec2 centre = screen(mouth);
      const float rx = glm::length(screen(mouth + Vec3(half, 0, 0)) - centre);
      const float ry = glm::length(screen(mouth + Vec3(0, 0, half)) - centre);
      steer(centre + Vec2(aim.dx * rx, aim.dy * ry), 150);
      EXPECT_EQ(caught, aim.caught);
      Input::Of(session->engine()).InjectTouchUp(0);
    }
  }
}

// The shadow is a soft dark disc and the ring a white ring with a dot: white texels, the
// shape in alpha, clear at the corners.
TEST(DropPicturesTest, ShadowAndRingAreWhiteShapesInAlpha) {
  const Texture shadow = Zem_DropHelp::ShadowTexture(32), ring = Zem_DropHelp::RingTexture(32);
  for (const Texture* t : {&shadow, &ring})
    for (std::size_t i = 0; i < t->pixels().size(); i += 4) {
      ASSERT_EQ(t->pixels()[i], 255);
      ASSERT_EQ(t->pixels()[i + 1], 255);
      ASSERT_EQ(t->pixels()[i + 2], 255);
    }
  EXPECT_GT(shadow.texel(16, 16)[3], 240) << "dark in the middle";
  EXPECT_LT(shadow.texel(16, 28)[3], shadow.texel(16, 22)[3]) << "fading out";
  EXPECT_EQ(shadow.texel(0, 0)[3], 0);
  EXPECT_GT(ring.texel(16, 29)[3], 200) << "the ring";
  EXPECT_LT(ring.texel(16, 22)[3], 40) << "clear inside it";
  EXPECT_EQ(ring.texel(0, 0)[3], 0);
}

// Every item has a soft shadow on the ground under it; the held one a ring as well; the bin
// lights up while the held item is over it and while an item flies in, then goes back to its
// own colours.
TEST_F(ShippedLookTest, ShadowsMarkerAndTheBinsGlowFollowTheDrop) {
  Open(0);
  Frame();
  auto* help = session->engine().Find("Game")->GetComponent<Zem_DropHelp>();
  ASSERT_NE(help, nullptr);
  for (Zem_Trash* t : main->trash()) {
    SCOPED_TRACE(t->object().name());
    Object* shadow = help->ShadowOf(t);
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->activeInHierarchy());
    const Vec3 at = shadow->transform().position(), item = t->transform().position();
    EXPECT_NEAR(at.x, item.x, 1e-3f);
    EXPECT_NEAR(at.z, item.z, 1e-3f);
    EXPECT_NEAR(at.y, 0.025f, 0.02f) << "on the floor";
  }
  ASSERT_NE(help->marker(), nullptr);
  EXPECT_FALSE(help->marker()->activeSelf());

  Camera* cam = Camera::main();
  auto screen = [&](Vec3 w) { return Vec2(cam->WorldToScreenPoint(w)); };
  Zem_Trash* item = main->trash().front();
  Zem_Box* bin = main->level()->GetComponentInChildren<Zem_Box>();
  const std::vector<Color> colours = [&] {
    std::vector<Color> c;
    for (MeshRenderer* mr : bin->object().GetComponentsInChildren<MeshRenderer>()) c.push_back(mr->material.color);
    return c;
  }();
  Vec2 finger = screen(item->transform().position());
  Input::Of(session->engine()).InjectTouchDown(0, finger);
  for (int i = 0; i < 20 && !item->ready(); ++i) Frame();
  Frame();
  ASSERT_TRUE(help->marker()->activeSelf());
  EXPECT_EQ(audio::Audio::Recorder(session->engine())->Names().back(), Zem_Sound::kPickUp) << "the pick-up is heard";
  EXPECT_NEAR(help->marker()->transform().position().x, item->transform().position().x, 1e-3f);
  EXPECT_NEAR(help->ShadowOf(item)->transform().position().y, 0.025f, 0.02f) << "the held item's shadow too";
  EXPECT_EQ(help->glow(), 0.0f);
  float glow = 0;
  const Vec2 mouth = screen(bin->_PART->transform().position());
  const Ref<Zem_Trash> held(item);  // the item frees itself once it has landed
  for (int i = 0; i < 200 && held.Get(); ++i) {
    Vec2 error = mouth - screen(item->transform().position());
    if (glm::length(error) > 12) error *= 12 / glm::length(error);
    finger += error;
    Input::Of(session->engine()).InjectTouchMove(0, finger);
    Frame();
    glow = std::max(glow, help->glow());
  }
  EXPECT_EQ(held.Get(), nullptr) << "it landed";
  EXPECT_EQ(audio::Audio::Recorder(session->engine())->Names().back(), Zem_Sound::kLanding);
  EXPECT_GT(glow, 0.5f) << "the bin lit up";
  Input::Of(session->engine()).InjectTouchUp(0);
  Frame(20);
  EXPECT_EQ(help->glow(), 0.0f);
  std::vector<Color> after;
  for (MeshRenderer* mr : bin->object().GetComponentsInChildren<MeshRenderer>()) after.push_back(mr->material.color);
  EXPECT_EQ(after, colours) << "back to its own colours";
  EXPECT_FALSE(help->marker()->activeSelf());
  EXPECT_EQ(help->ShadowOf(item), nullptr) << "its shadow went with it";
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

// The HUD counts the rooms played, also past the last template, where the level list (and
// the analytics level number) starts again at the first one.
TEST_F(ShippedLookTest, TheHudCountsOnPastTheLastRoom) {
  Open(kTemplates - 1);
  const auto label = [&] { return session->engine().Find("Canvas/LevelLabel")->GetComponent<Text>()->text; };
  EXPECT_EQ(label(), "LEVEL " + std::to_string(kTemplates)) << "save data from before the count";
  app::AutoplayBot bot(session->engine(), 1);
  for (int i = 0; i < 60 * 120 && Zem_State::stage() != Stages::win && !bot.failed(); ++i) {
    bot.BeforeFrame();
    session->engine().RunFrame(1.0f / 60.0f);
  }
  ASSERT_EQ(Zem_State::stage(), Stages::win) << bot.failure();
  main->OnNext();
  Frame();
  EXPECT_EQ(main->level()->name(), "Level1");
  EXPECT_EQ(label(), "LEVEL " + std::to_string(kTemplates + 1));
  EXPECT_EQ(KeyValueStore::Default().GetInt("Zem_cleaner_004__rooms_completed"), kTemplates);
  EXPECT_EQ(KeyValueStore::Default().GetInt("Zem_cleaner_004__current_level"), kTemplates) << "as the level saved it";
  std::string started;
  for (const auto& e : sdk::Analytics::StandIn(session->engine())->Events())
    if (e.kind == sdk::AnalyticsEvent::Kind::Progression && e.status == sdk::ProgressionStatus::Start) started = e.p0;
  EXPECT_EQ(started, "1");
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
      EXPECT_EQ(audio::Audio::Recorder(session->engine())->Names().back(), Zem_Sound::kClick) << "a press is heard";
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
