#include "game/objects/zem_trash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/graphics.hpp"
#include "engine/core/ref.hpp"
#include "engine/physics/physics.hpp"
#include "engine/tween/tween.hpp"
#include "game/objects/stage_fixture.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_drag.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_utils.hpp"

namespace zem::test {
namespace {

// Frames of exactly one physics step each.
constexpr float kTrashStep = 0.02f;

class TrashTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    Object& plane = Unbuilt("DragPlane", {0, 2, 0});
    hit = &plane.AddComponent<Zem_HitTarget>();
    Build(plane);
    Object& rigObj = Unbuilt("Rig", {0, -40, 0});
    rigObj.AddComponent<Rigidbody>().SetKinematic(true);
    joint = &rigObj.AddComponent<FixedJoint>();
    rig = &rigObj.AddComponent<Zem_Drag>();
    rig->_HIT = hit;
    Build(rigObj);
  }

  // A 1-unit box item; floating unless gravity is asked for.
  Zem_Trash& MakeItem(Vec3 at, bool gravity = false, const char* name = "Cup") {
    Object& o = Unbuilt(name, at);
    auto& rb = o.AddComponent<Rigidbody>();
    rb.SetUseGravity(gravity);
    o.AddComponent<BoxCollider>();
    auto& t = o.AddComponent<Zem_Trash>();
    Build(o);
    return t;
  }

  void HoldUntilReady(Zem_Trash& item) {
    rig->StartDrag(&item);
    ASSERT_TRUE(engine->RunUntil([&] { return item.ready(); }, 10, kTrashStep));
  }

  Zem_HitTarget* hit = nullptr;
  FixedJoint* joint = nullptr;
  Zem_Drag* rig = nullptr;
};

TEST_F(TrashTest, TakingHoldLiftsByFiveButNeverAboveEight) {
  const float heights[][2] = {{7, 8}, {10, 8}, {1, 6}};
  for (auto [from, to] : heights) {
    SCOPED_TRACE(from);
    Log::ClearCapture();
    Zem_Trash& item = MakeItem({0, from, 0});
    Step(1, kTrashStep);
    rig->StartDrag(&item);
    rig->Move({3, 0, 0});  // not held yet: ignored
    auto& rb = *item.object().GetComponent<Rigidbody>();
    EXPECT_TRUE(rb.isKinematic());
    ASSERT_TRUE(engine->RunUntil([&] { return LogHas("ready"); }, 10, kTrashStep));
    EXPECT_NEAR(item.transform().position().y, to, 1e-4f);
    EXPECT_NEAR(item.transform().position().x, 0, 1e-4f);
    EXPECT_EQ(Log::CapturedTexts(), (std::vector<std::string>{"start", "ready"}));
    EXPECT_TRUE(item.ready());
    EXPECT_FALSE(rb.isKinematic());
    EXPECT_FALSE(rb.useGravity());
    item.object().Destroy();
    Step(1, kTrashStep);
  }
}

// The finger lifts within 0.05 s: the lift dies unfinished, the item is never held and falls.
TEST_F(TrashTest, LettingGoDuringTheLiftDropsTheItem) {
  Zem_Trash& item = MakeItem({0, 3, 0});
  Step(1, kTrashStep);
  rig->StartDrag(&item);
  Step(1, kTrashStep);
  hit->transform().SetPosition({9, 9, 9});
  joint->SetConnectedBody(item.object().GetComponent<Rigidbody>());
  rig->Free();
  const float heightAtFree = item.transform().position().y;
  Step(30, kTrashStep);
  EXPECT_FALSE(LogHas("ready"));
  EXPECT_TRUE(LogHas("free"));
  EXPECT_FALSE(item.ready());
  EXPECT_TRUE(item.object().GetComponent<Rigidbody>()->useGravity());
  EXPECT_LT(item.transform().position().y, heightAtFree - 1.0f);
  // Free puts the rig back as it found it.
  EXPECT_EQ(joint->connectedBody(), nullptr);
  EXPECT_TRUE(Near(hit->transform().position(), {0, 2, 0}));
}

// One physics step of the finger moves a held item by the step's horizontal part, cut to 2.
TEST_F(TrashTest, AHeldItemFollowsAFingerStepOfAtMostTwoUnits) {
  struct Finger : Component {
    Zem_Drag* rig = nullptr;
    Vec3 step{0};
    int steps = 0;
    void OnPhysicsStep() override { rig->Move(steps++ == 0 ? step : Vec3(0)); }
  };
  struct Row {
    Vec3 finger, moved;
  };
  const Row rows[] = {
      {{3, 0, 0}, {2, 0, 0}},
      {{0, 0, -2}, {0, 0, -2}},
      {{1.2f, 7, 1.6f}, {1.2f, 0, 1.6f}},  // vertical part dropped, then 2 long
      {{0.5f, 0, 0}, {0.5f, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.finger.x + 10 * r.finger.z);
    Zem_Trash& item = MakeItem({0, 1, 0});
    Step(1, kTrashStep);
    HoldUntilReady(item);
    const Vec3 before = item.transform().position();
    Object& f = Unbuilt("Finger");
    auto& finger = f.AddComponent<Finger>();
    finger.rig = rig;
    finger.step = r.finger;
    Build(f);
    Step(2, kTrashStep);  // pending start, then the step with the move, then one standing still
    EXPECT_TRUE(Near(item.transform().position() - before, r.moved, 1e-3f));
    f.Destroy();
    item.object().Destroy();
    Step(1, kTrashStep);
  }
}

// 7.5 units at 15 units per second: 0.5 s, with the bulge of 2 at the half-way time.
TEST_F(TrashTest, DropArcTakesDistanceOverFifteenSecondsAndBulgesAtTheMiddle) {
  constexpr float dt = 1.0f / 32.0f;  // 0.5 s = 16 frames exactly
  Zem_Trash& item = MakeItem({0, 1, 0});
  Step(1, dt);

  struct Controller {
    Object* item;
    bool itemAliveAtDrop = false;
    Vec3 itemAtDrop{0};
    void OnDrop() {
      itemAliveAtDrop = item->IsAlive();
      itemAtDrop = item->transform().position();
    }
  } controller{&item.object()};
  Zem_State::evt_trash_drop.Subscribe<&Controller::OnDrop>(&controller);

  item.Drop({7.5f, 1, 0});
  EXPECT_TRUE(item.object().GetComponent<Rigidbody>()->isKinematic());
  EXPECT_FALSE(item.object().GetComponent<Collider>()->enabled());
  EXPECT_NEAR(item.transform().position().x, 7.5f / 16, 1e-4f);  // first step at once

  Step(7, dt);  // t = 0.5
  EXPECT_TRUE(Near(item.transform().position(), {3.75f, 3, 0}));
  Step(8, dt);  // t = 1: on the target, not yet reported
  EXPECT_TRUE(Near(item.transform().position(), {7.5f, 1, 0}));
  EXPECT_FALSE(LogHas("EVT: trash:drop"));

  Step(1, dt);
  EXPECT_EQ(LogCount("EVT: trash:drop"), 1);
  EXPECT_TRUE(controller.itemAliveAtDrop);
  EXPECT_TRUE(Near(controller.itemAtDrop, {7.5f, 1, 0}));
  EXPECT_EQ(Haptics::Recorded(), std::vector<HapticPulse>{HapticPulse::HeavyImpact});
  EXPECT_EQ(engine->Find("Cup"), nullptr);
}

TEST_F(TrashTest, AnItemAlreadyAtTheTargetReportsInTheSameCall) {
  Zem_Trash& item = MakeItem({2, 1, 0});
  Step(1, kTrashStep);
  item.Drop({2, 1, 0});
  EXPECT_EQ(LogCount("EVT: trash:drop"), 1);
  EXPECT_FALSE(item.object().IsAlive());
}

class BinTest : public TrashTest {
 protected:
  // A 4 × 1 × 4 bin at the origin, its landing burst at the mouth. Like the shipped bins its
  // collider is a trigger: items pass into it rather than bounce off.
  Zem_Box& MakeBin() {
    Object& b = Unbuilt("Bin");
    renderer = &b.AddComponent<MeshRenderer>();
    auto& zone = b.AddComponent<BoxCollider>();
    zone.size = {4, 1, 4};
    zone.isTrigger = true;
    auto& box = b.AddComponent<Zem_Box>();
    Object& mouth = Unbuilt("Mouth", {0, 1.5f, 0}, &b);
    burst = &mouth.AddComponent<ParticleSystem>();
    box._PART = burst;
    Build(b);
    return box;
  }
  MeshRenderer* renderer = nullptr;
  ParticleSystem* burst = nullptr;
};

TEST_F(BinTest, BinShowsForTheTrashStageAndIsGoneFromTheFurnitureStage) {
  MakeBin();
  Step(1, kTrashStep);
  EXPECT_FALSE(renderer->enabled());
  Zem_State::DoAction("main", "start_trash");
  EXPECT_TRUE(renderer->enabled());
  Zem_State::DoAction("main", "start_move");
  Step(1, kTrashStep);
  EXPECT_EQ(engine->Find("Bin"), nullptr);
}

// An item falling into the bin is caught and flies to the mouth; a plain box falls through
// the bin onto the floor below and is left alone. On landing the burst plays and the bin shakes.
TEST_F(BinTest, CatchesAFallingItemAndBurstsWhenItLands) {
  Zem_Box& bin = MakeBin();
  Zem_State::DoAction("main", "start_trash");
  Object& floor = Unbuilt("Floor", {0, -1.5f, 0});
  floor.AddComponent<BoxCollider>().size = {20, 1, 20};
  Build(floor);
  MakeItem({0, 3, 0}, true);
  Object& plain = Unbuilt("Brick", {1.5f, 3, 1.5f});
  plain.AddComponent<Rigidbody>();
  plain.AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
  Build(plain);

  ASSERT_TRUE(engine->RunUntil([&] { return LogHas("EVT: trash:drop"); }, 200, kTrashStep));
  EXPECT_TRUE(burst->IsPlaying());
  EXPECT_GT(Tweens::Of(*engine).CountFor(&bin.transform()), 0);
  Step(1, kTrashStep);
  EXPECT_EQ(engine->Find("Cup"), nullptr);
  EXPECT_NE(engine->Find("Brick"), nullptr);
  Step(40, kTrashStep);  // the shake is over
  EXPECT_NEAR(plain.transform().position().y, -0.75f, 0.05f) << "through the bin, resting on the floor";
  EXPECT_TRUE(Near(bin.transform().localScale(), {1, 1, 1}));
  EXPECT_EQ(LogCount("EVT: trash:drop"), 1);
}

// A trigger sees where bodies are at the end of each physics step; nothing sweeps a body
// through it. A half-unit item held at the fastest drag, 2 units per step, across a bin
// 1.3 units wide is caught when one of its steps ends overlapping the bin, and passes through
// unseen when its steps straddle it (centres at -1 and +1, where 0.9 would be needed).
TEST_F(BinTest, AFastItemIsCaughtOnlyWhereAStepEndsInTheBin) {
  struct Case {
    float startX;
    bool caught;
  };
  const Case cases[] = {{-2, true}, {-2.5f, true}, {-3, false}, {-3.05f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startX);
    Log::ClearCapture();
    Zem_Box& bin = MakeBin();
    bin.object().GetComponent<BoxCollider>()->size = {1.3f, 1, 1.3f};
    Zem_State::DoAction("main", "start_trash");
    Zem_Trash& item = MakeItem({c.startX, -5, 0});
    item.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    Step(1, kTrashStep);
    HoldUntilReady(item);  // lifted by 5: level with the bin
    struct Finger : Component {
      Zem_Drag* rig = nullptr;
      void OnPhysicsStep() override { rig->Move({2, 0, 0}); }
    };
    Object& f = Unbuilt("Finger");
    f.AddComponent<Finger>().rig = rig;
    Build(f);
    const Ref<Zem_Trash> alive = &item;
    Step(6, kTrashStep);
    f.Destroy();
    Step(40, kTrashStep);
    EXPECT_EQ(LogHas("EVT: trash:drop"), c.caught);
    if (Zem_Trash* passed = alive.Get()) {
      EXPECT_GT(passed->transform().position().x, 3.0f);
      passed->object().Destroy();
    }
    bin.object().Destroy();
    Step(1, kTrashStep);
  }
}

TEST_F(TrashTest, DoComponentActionLooksOnTheObjectThenItsActiveDescendants) {
  Object& root = Unbuilt("Root");
  Object& active = Unbuilt("Active", Vec3(0), &root);
  Object& deep = Unbuilt("Deep", Vec3(0), &active);
  Object& hidden = Unbuilt("Hidden", Vec3(0), &root, false);
  auto& inDeep = deep.AddComponent<Zem_Wall>();
  hidden.AddComponent<Zem_Wall>();
  Build(root);

  auto found = [](Object* o) {
    Zem_Wall* got = nullptr;
    int calls = 0;
    Zem_Utils::DoComponentAction<Zem_Wall>(o, [&](Zem_Wall* w) {
      got = w;
      ++calls;
    });
    EXPECT_LE(calls, 1);
    return got;
  };
  EXPECT_EQ(found(&root), &inDeep);
  EXPECT_EQ(found(&hidden), hidden.GetComponent<Zem_Wall>());  // the object's own, even inactive
  EXPECT_EQ(found(nullptr), nullptr);
  deep.SetActive(false);
  EXPECT_EQ(found(&root), nullptr);
  auto& own = root.AddComponent<Zem_Wall>();
  EXPECT_EQ(found(&root), &own);
  Zem_Utils::DoComponentAction<Zem_Wall>(&root, {});  // no callback: nothing to do
}

}  // namespace
}  // namespace zem::test
