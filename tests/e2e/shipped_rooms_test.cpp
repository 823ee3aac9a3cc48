// The shipped rooms keep their trash: the drag plane meets every touch ray, a held item steered
// at any side of any room stops at the room's edge, and an item that still ends up outside
// comes back and is binned like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay_bot.hpp"
#include "app/game_session.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/store/store.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_room.hpp"
#include "game/objects/zem_trash.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

constexpr float kRoomsStep = 0.02f;  // one physics step per frame
constexpr int kRoomTemplates = 5;

class ShippedRoomsTest : public ::testing::Test {
 protected:
  void SetUp() override { dataDir = TempDir("rooms"); }
  void TearDown() override {
    session.reset();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  // The default scene with the stored counter at `level`, after the frame that builds it.
  void Open(int level) {
    session.reset();
    app::SessionOptions o;
    o.dataDir = dataDir.string();
    o.logToStderr = false;
    o.captureLog = true;
    std::string error;
    session = app::GameSession::Open(o, &error);
    ASSERT_NE(session, nullptr) << error;
    KeyValueStore::Default().SetInt("Zem_cleaner_004__current_level", level);
    Frame();
    main = session->main();
    ASSERT_NE(main->level(), nullptr);
    room = main->level()->GetComponentInChildren<Zem_Room>();
    ASSERT_NE(room, nullptr) << main->level()->name() << " has no room";
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) session->engine().RunFrame(kRoomsStep);
  }
  Engine& engine() { return session->engine(); }
  static Vec2 Screen(Vec3 world) {
    const Vec3 s = Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
  }

  fs::path dataDir;
  std::unique_ptr<app::GameSession> session;
  Zem_Main* main = nullptr;
  Zem_Room* room = nullptr;
};

// A touch anywhere on the screen, on any window shape from a tall phone to a very wide
// monitor, meets the drag plane, so a drag step never falls back to the world origin.
TEST_F(ShippedRoomsTest, EveryTouchRayMeetsTheDragPlane) {
  Open(0);
  const Vec2 screens[] = {{540, 960}, {1080, 2400}, {1920, 1080}, {3440, 1440}, {5120, 1080}};
  for (Vec2 size : screens) {
    engine().screen.width = int(size.x);
    engine().screen.height = int(size.y);
    for (float fx : {0.0f, 0.5f, 1.0f})
      for (float fy : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y << " at " << fx << ", " << fy);
        const Ray ray = Camera::main()->ScreenPointToRay({fx * size.x, fy * size.y});
        bool plane = false;
        for (const RaycastHit& h : PhysicsWorld::Of(engine()).RaycastAll(ray.origin, ray.direction, 1000.0f))
          plane = plane || (h.collider && h.collider->object().GetComponent<Zem_HitTarget>());
        EXPECT_TRUE(plane);
      }
  }
}

// The finger drags each item of each room far past one side (a mouse may leave the window
// while its button is held): the item stops at the room's edge while held, and once let go it
// lands on the floor. The barriers hold it; the safety net behind them never has to act.
TEST_F(ShippedRoomsTest, AHeldItemSteeredAtAnySideStaysInTheRoom) {
  struct Side {
    const char* name;
    Vec2 finger;  // in screens from the bottom-left corner
  };
  const Side sides[] = {{"left", {-2, 0.5f}}, {"right", {3, 0.5f}}, {"back", {0.5f, 2}}, {"front", {0.5f, -1}}};
  for (int level = 0; level < kRoomTemplates; ++level) {
    Open(level);
    SCOPED_TRACE(main->level()->name());
    // Without the bin the items cannot end their trip in it.
    for (Object* child : main->level()->children())
      if (child->name() == "Bin") child->Destroy();
    Frame();
    const Vec2 screen(float(engine().screen.width), float(engine().screen.height));
    for (Zem_Trash* item : main->trash()) {
      for (const Side& side : sides) {
        Input& input = Input::Of(engine());
        const Vec2 finger = Screen(item->transform().position());
        input.InjectTouchDown(0, finger);
        for (int i = 0; i < 10 && !(main->dragged() && main->dragged()->ready()); ++i) Frame();
        Zem_Trash* held = main->dragged();  // the nearest item under the finger
        ASSERT_NE(held, nullptr);
        SCOPED_TRACE(held->object().name() + " to the " + side.name);
        const Vec2 target = side.finger * screen;
        for (int i = 1; i <= 40; ++i) {
          input.InjectTouchMove(0, finger + (target - finger) * std::min(1.0f, float(i) / 10.0f));
          Frame();
          ASSERT_TRUE(room->Contains(held->transform().position())) << "frame " << i;
        }
        input.InjectTouchUp(0);
        Frame(60);
        const Vec3 rest = held->transform().position();
        EXPECT_TRUE(room->Contains(rest));
        EXPECT_GT(rest.y, 0.0f);
        EXPECT_LT(rest.y, 3.0f) << "back on the floor or on furniture";
      }
    }
    EXPECT_FALSE(Log::CapturedTexts().empty());
    for (const std::string& line : Log::CapturedTexts()) EXPECT_EQ(line.find("left the room"), std::string::npos);
  }
}

// The drag rig measured in the shipped room: the finger crosses the screen from each item of
// the first level towards the bin's mouth in steps the rig follows whole (at most 2 units on
// the drag plane), on a path clear of the room. Every physics step the held item covers the
// finger's step on the drag plane, no more and no less; and the floor point under the item
// keeps to the floor point under the finger, so an item is let go where the finger points.
TEST_F(ShippedRoomsTest, AHeldItemCoversTheFingersStepAndKeepsUnderTheFinger) {
  Open(0);
  Object* bin = main->level()->Find("Bin");
  ASSERT_NE(bin, nullptr);
  const Vec3 mouth = bin->GetComponent<Zem_Box>()->_PART->transform().position();
  bin->Destroy();  // measured on its own: no catch ends the trip
  Frame();
  PhysicsWorld& world = engine().System<PhysicsWorld>();
  const Camera& camera = *Camera::main();
  // Where the finger's ray meets the drag plane, and the horizontal plane at a height.
  auto onPlane = [&](Vec2 finger, Vec3& point) {
    const Ray ray = camera.ScreenPointToRay(finger);
    for (const RaycastHit& h : world.RaycastAll(ray.origin, ray.direction, 1000.0f))
      if (h.collider && h.collider->object().GetComponent<Zem_HitTarget>()) return point = h.point, true;
    return false;
  };
  auto atHeight = [&](Vec2 finger, float y) {
    const Ray ray = camera.ScreenPointToRay(finger);
    return ray.origin + ray.direction * ((y - ray.origin.y) / ray.direction.y);
  };
  auto flat = [](Vec3 v) { return Vec2(v.x, v.z); };
  Input& input = Input::Of(engine());
  for (Zem_Trash* item : main->trash()) {
    SCOPED_TRACE(item->object().name());
    const Vec3 rest = item->transform().position();
    const Vec2 from = Screen(rest), to = Screen(mouth);
    input.InjectTouchDown(0, from);
    for (int i = 0; i < 10 && !(main->dragged() && main->dragged()->ready()); ++i) Frame();
    ASSERT_EQ(main->dragged(), item);
    constexpr int kSteps = 16;
    Vec3 plane;
    ASSERT_TRUE(onPlane(from, plane));
    for (int i = 1; i <= kSteps; ++i) {
      const Vec2 finger = from + (to - from) * (float(i) / kSteps);
      Vec3 next;
      ASSERT_TRUE(onPlane(finger, next));
      const Vec2 step = flat(next - plane);
      ASSERT_LE(glm::length(step), 2.0f) << "a step the rig cuts is not a measurement";
      const Vec3 before = item->transform().position();
      input.InjectTouchMove(0, finger);
      Frame();
      const Vec2 moved = flat(item->transform().position() - before);
      EXPECT_LT(glm::length(moved - step), 0.01f * glm::length(step) + 1e-3f)
          << "step " << i << ": the finger " << glm::length(step) << ", the item " << glm::length(moved);
      plane = next;
    }
    // The floor under the finger at the item's resting height, from the press to now.
    const Vec2 fingerTravel = flat(atHeight(to, rest.y) - atHeight(from, rest.y));
    const Vec2 itemTravel = flat(item->transform().position() - rest);
    EXPECT_NEAR(glm::length(itemTravel) / glm::length(fingerTravel), 1.0f, 0.05f)
        << "the item moved " << glm::length(itemTravel) << " on the floor, the finger " << glm::length(fingerTravel);
    EXPECT_LT(glm::distance(flat(item->transform().position()), flat(atHeight(to, rest.y))), 0.4f)
        << "the item is let go where the finger points";
    input.InjectTouchUp(0);
    Frame(60);
  }
}

// The next button on the level-complete panel builds the next room before that frame's
// physics steps, while the room just played goes only at the end of the frame: by then that
// room is out of the physics world, so no ray meets it and the new room's first step is the
// one a fresh start of the same template takes.
TEST_F(ShippedRoomsTest, TheNextRoomsFirstStepIsTheOneOfAFreshStart) {
  for (int played = 0; played < kRoomTemplates; ++played) {
    const int next = (played + 1) % kRoomTemplates;
    SCOPED_TRACE("template " + std::to_string(played) + " then " + std::to_string(next));
    // A fresh start of the next template: its items after the first step.
    Open(next);
    std::vector<std::pair<std::string, Vec3>> fresh;
    for (Zem_Trash* t : main->trash()) fresh.emplace_back(t->object().name(), t->transform().position());

    Open(played);
    app::AutoplayBot bot(engine(), 1);
    for (int i = 0; i < 60 * 120 && Zem_State::stage() != Stages::win && !bot.failed(); ++i) {
      bot.BeforeFrame();
      engine().RunFrame(1.0f / 60.0f);
    }
    ASSERT_FALSE(bot.failed()) << bot.failure();
    ASSERT_EQ(Zem_State::stage(), Stages::win);
    for (int i = 0; i < 60; ++i) engine().RunFrame(1.0f / 60.0f);  // the panel up, the walls back
    const Object* room = main->level();
    main->OnNext();  // as the button does, before the frame's physics steps
    ASSERT_NE(main->level(), room);
    auto inRoom = [&](const Object* o) {
      for (; o; o = o->parent())
        if (o == room) return true;
      return false;
    };
    int hits = 0, old = 0;
    for (float x = -4; x <= 4; x += 1)
      for (float z = -4.5f; z <= 4.5f; z += 1)
        for (const RaycastHit& h : engine().System<PhysicsWorld>().RaycastAll({x, 20, z}, {0, -1, 0}, 40)) {
          ++hits;
          old += h.collider && inRoom(&h.collider->object());
        }
    EXPECT_GT(hits, 0) << "the new room is there";
    EXPECT_EQ(old, 0) << "rays meet the room just played";

    Frame();  // the new room's first physics step
    ASSERT_EQ(main->trash().size(), fresh.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      SCOPED_TRACE(fresh[i].first);
      EXPECT_EQ(main->trash()[i]->object().name(), fresh[i].first);
      EXPECT_LT(glm::distance(main->trash()[i]->transform().position(), fresh[i].second), 1e-3f);
    }
  }
}

// Items put beyond each side and under the floor come back into the room at rest, and the
// bot, which plays through the touch path only, still drops every one of them in the bin.
TEST_F(ShippedRoomsTest, AnItemPutOutsideComesBackAndIsStillBinned) {
  Open(0);
  const std::vector<Zem_Trash*> items = main->trash();
  const Vec3 outside[] = {{-9, 1, 0}, {9, 1, 0}, {0, 1, 9}, {0, 1, -9}, {0, -4, 0}};
  ASSERT_GE(items.size(), std::size(outside));
  std::vector<Vec3> homes;
  for (std::size_t i = 0; i < std::size(outside); ++i) {
    homes.push_back(items[i]->transform().position());
    items[i]->transform().SetPosition(outside[i]);
    items[i]->object().GetComponent<Rigidbody>()->SetVelocity({0, -20, 0});
  }
  Frame();
  for (std::size_t i = 0; i < std::size(outside); ++i) {
    SCOPED_TRACE(items[i]->object().name());
    const Vec3 at = items[i]->transform().position();
    EXPECT_TRUE(room->Contains(at));
    EXPECT_LT(glm::distance(at, homes[i]), 0.1f) << "where it lay when the level was built";
    EXPECT_LT(glm::length(items[i]->object().GetComponent<Rigidbody>()->velocity()), 1.0f);
  }
  int putBack = 0;
  for (const std::string& line : Log::CapturedTexts()) putBack += line.find("left the room") != std::string::npos;
  EXPECT_EQ(putBack, int(std::size(outside)));

  app::AutoplayBot bot(engine(), 1);
  for (int i = 0; i < 60 * 60 && Zem_State::stage() == Stages::trash && !bot.failed(); ++i) {
    bot.BeforeFrame();
    engine().RunFrame(1.0f / 60.0f);
  }
  ASSERT_FALSE(bot.failed()) << bot.failure();
  EXPECT_EQ(Zem_State::stage(), Stages::finish_trash);
  int drops = 0;
  for (const std::string& line : Log::CapturedTexts()) drops += line == "EVT: trash:drop";
  EXPECT_EQ(drops, int(items.size()));
}

}  // namespace
}  // namespace zem::test
