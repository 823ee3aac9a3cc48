// The touch side of the controller: press and release, picking by ray, drag steps, brush
// placement in the wash stage, and touches ignored while a UI element is selected.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/physics/physics.hpp"
#include "game/flow/zem_main_fixture.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_trash.hpp"

namespace zem::test {
namespace {

// The fixture camera looks straight down: 48 pixels per world unit on both axes.
constexpr float kPixelsPerUnit = 48.0f;
constexpr float kRaise = 48.0f;  // floor(960 / 20)

bool Near(Vec3 a, Vec3 b, float eps) { return glm::all(glm::lessThan(glm::abs(a - b), Vec3(eps))); }

class ZemMainTouchTest : public ZemMainTest {
 protected:
  // Presses on the item and waits for the lift to end.
  Zem_Trash* Hold(const std::string& name) {
    Zem_Trash* item = LevelComponent<Zem_Trash>(name);
    Down(Screen(item->transform().position()));
    for (int i = 0; i < 10 && !(main->dragged() && main->dragged()->ready()); ++i) Frame();
    return main->dragged();
  }
};

// The nearest item along the ray is taken even when a collider lies in front of it; a press
// on bare floor takes nothing.
TEST_F(ZemMainTouchTest, PressPicksTheNearestItemAlongTheRayThroughWhatLiesInFront) {
  Load(0);
  struct Case {
    Vec3 at;
    const char* item;  // nullptr = none
  };
  const Case cases[] = {{{-3, 0.25f, 0}, "TrashA"}, {{3, 0.25f, 0}, "TrashB"}, {{0, 0, -1}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item ? c.item : "floor");
    Outlines()->SetEnabled(true);
    Down(Screen(c.at));
    Frame();
    if (c.item) {
      ASSERT_NE(main->dragged(), nullptr);
      EXPECT_EQ(main->dragged()->object().name(), c.item);
      EXPECT_FALSE(Outlines()->enabled());
    } else {
      EXPECT_EQ(main->dragged(), nullptr);
      EXPECT_TRUE(Outlines()->enabled());
    }
    Up();
    Frame(30);  // let go: the item falls back
  }
  EXPECT_EQ(LogCount("start"), 2);
  EXPECT_EQ(LogCount("free"), 2);
}

// The physics world walks the colliders that moved lately before those at rest, so an item
// still sliding under the shelf is reported ahead of one lying still on the shelf above it:
// the press sorts the hits and takes the nearer one, on the shelf.
TEST_F(ZemMainTouchTest, PressTakesTheNearerItemWhenTheRayReportsTheFartherFirst) {
  Load(0);
  Object* below = LevelObject("TrashA");  // on the floor under the shelf
  Object* shelved = LevelObject("TrashB");
  shelved->transform().SetPosition({-3, 2.3f, 0});
  Frame(200);  // both come to rest and fall asleep
  below->GetComponent<Rigidbody>()->SetVelocity({1, 0, 0.5f});
  Frame(2);
  const Vec2 finger = Screen(below->transform().position());
  const Ray ray = Camera::main()->ScreenPointToRay(finger);
  std::vector<const Object*> reported;
  for (const RaycastHit& h : PhysicsWorld::Of(*engine).RaycastAll(ray.origin, ray.direction, 1000))
    if (h.collider->object().GetComponent<Zem_Trash>()) reported.push_back(&h.collider->object());
  ASSERT_EQ(reported, (std::vector<const Object*>{below, shelved})) << "the ray reports the farther item first";

  Down(finger);
  Frame();
  ASSERT_NE(main->dragged(), nullptr);
  EXPECT_EQ(main->dragged()->object().name(), "TrashB");
}

// The press step of a drag: the step that picks the item up also runs the drag step, so the
// hand hides at once, the drag plane's point under the finger is where the next step measures
// from, and the item is lifted where it lies, without a move across the plane: pressed off its
// centre while it slides, it stops at once, neither carried on by its slide nor put under the
// finger, and rises from its own height.
TEST_F(ZemMainTouchTest, ThePressStepPicksUpTheItemWhereItLies) {
  Load(0);
  ASSERT_TRUE(Hand()->activeSelf());
  Down(Screen(LevelObject("TrashA")->transform().position()));
  Frame();
  EXPECT_FALSE(Hand()->activeSelf()) << "the press step's drag step hides the hand";
  // That drag ends elsewhere, leaving its last plane point behind.
  for (int i = 0; i < 10 && !main->dragged()->ready(); ++i) Frame();
  MoveFinger(Screen({-1, 0.25f, 3}));
  Frame(5);
  Up();
  Frame(30);
  Zem_Trash* item = LevelComponent<Zem_Trash>("TrashB");
  Rigidbody* body = item->object().GetComponent<Rigidbody>();
  body->SetVelocity({2, 0, 0});
  Frame(2);
  ASSERT_GT(body->velocity().x, 1.0f) << "still sliding when pressed";
  const Vec3 at = item->transform().position();
  const Vec3 off(0.15f, 0, 0.15f);  // within the item's half width of 0.25
  const Vec3 stale = main->startPosition();
  Down(Screen(at + off));
  Frame();  // the press step
  ASSERT_EQ(main->dragged(), item);
  EXPECT_TRUE(Near(main->startPosition(), Vec3(at.x, 5.3f, at.z) + off, 0.05f))
      << main->startPosition().x << ", " << main->startPosition().z;
  EXPECT_FALSE(Near(main->startPosition(), stale, 0.5f));
  const Vec3 pressed = item->transform().position();
  EXPECT_NEAR(pressed.x, at.x, 1e-3f);
  EXPECT_NEAR(pressed.z, at.z, 1e-3f);
  EXPECT_GT(pressed.y, at.y + 0.01f) << "the lift starts in the press step";
  EXPECT_LT(pressed.y, at.y + 5.0f) << "from the item's own height";
  // Lifted straight up by 5, then held and still: its slide is not taken up again.
  for (int i = 0; i < 10 && !item->ready(); ++i) Frame();
  ASSERT_TRUE(item->ready());
  EXPECT_TRUE(Near(item->transform().position(), at + Vec3(0, 5, 0), 1e-3f))
      << item->transform().position().x << ", " << item->transform().position().y << ", "
      << item->transform().position().z;
  Frame(5);
  EXPECT_TRUE(Near(item->transform().position(), at + Vec3(0, 5, 0), 0.01f));
}

TEST_F(ZemMainTouchTest, HeldItemFollowsTheFingerAcrossTheDragPlane) {
  Load(0);
  Zem_Trash* item = Hold("TrashB");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(Hand()->activeSelf()) << "the first drag step hides the tutorial hand";
  const Vec3 before = item->transform().position();
  const Vec2 finger = Screen(before);
  MoveFinger(finger + Vec2(-kPixelsPerUnit, 0));
  Frame(2);  // the touch update sees the move, the world step covers it
  EXPECT_TRUE(Near(item->transform().position(), before + Vec3(-1, 0, 0), 0.05f))
      << item->transform().position().x << ", " << item->transform().position().z;
  Up();
  Frame();
  EXPECT_EQ(main->dragged(), nullptr);
  EXPECT_FALSE(item->ready());
}

// Another item falls into the bin while one is held: its contact with the bin starts its
// flight, and its landing lets go of the held one.
TEST_F(ZemMainTouchTest, ItemLandingInTheBinReleasesTheOneBeingDragged) {
  Load(0);
  Zem_Trash* held = Hold("TrashA");
  ASSERT_NE(held, nullptr);
  const Ref<Object> other = LevelObject("TrashB");
  const Vec3 bin = LevelObject("Bin")->transform().position();
  other.Get()->transform().SetPosition(bin + Vec3(0, 13, 0));  // above the bin's reach, falling in
  ASSERT_TRUE(engine->RunUntil([&] { return LogHas("EVT: trash:drop"); }, 200, kStep));
  EXPECT_FALSE(other.IsAlive());
  EXPECT_EQ(main->dragged(), nullptr);
  EXPECT_FALSE(held->ready());
  EXPECT_EQ(LogCount("free"), 1);
  EXPECT_EQ(Percent(), "50 %");
  Up();  // lifting the finger afterwards lets go of nothing more
  Frame();
  EXPECT_EQ(LogCount("free"), 1);
}

// While a UI element is selected the touch update keeps its old state: a drag runs on at the
// last position and the release is seen only once the selection is cleared.
TEST_F(ZemMainTouchTest, TouchesAreIgnoredWhileAUiElementIsSelected) {
  Load(0);
  Zem_Trash* item = Hold("TrashB");
  ASSERT_NE(item, nullptr);
  const Vec3 control = main->controlPosition();
  const Vec3 held = item->transform().position();
  EventSystem::SetSelected(HelpButton());
  MoveFinger(Screen(held) + Vec2(100, 100));
  Frame(5);
  EXPECT_EQ(main->controlPosition(), control);
  EXPECT_TRUE(Near(item->transform().position(), held, 0.05f));
  Up();
  Frame(3);
  EXPECT_TRUE(Zem_Main::control_is_mouse);
  EXPECT_EQ(main->dragged(), item);

  EventSystem::ClearSelection();
  Frame();
  EXPECT_FALSE(Zem_Main::control_is_mouse);
  EXPECT_EQ(main->dragged(), nullptr);
}

// The press step of the wash stage picks twice (the press, then the wash step), each time a
// twentieth of the screen height higher; later steps pick once from the finger.
TEST_F(ZemMainTouchTest, WashPressStepPicksTwiceThenOnceAboveTheFinger) {
  Load(0);
  SkipToWash();
  for (Zem_Dirty* d : main->dirty()) d->_MAX_CNT = 1 << 20;  // the brush's strokes must not end the level
  Frame();
  Transform& brush = engine->Find("Brush")->transform();
  const Vec2 finger = Screen({-3, 0, -5.2f});
  Down(finger);
  Frame();
  EXPECT_FLOAT_EQ(main->controlPosition().y, finger.y + 2 * kRaise);
  EXPECT_NEAR(brush.position().x, -3.0f, 0.03f);
  EXPECT_NEAR(brush.position().z, -3.2f, 0.03f);
  EXPECT_EQ(brush.rotation(), LevelObject("Dirt1")->transform().rotation());
  Frame();
  EXPECT_FLOAT_EQ(main->controlPosition().y, finger.y + kRaise);
  EXPECT_NEAR(brush.position().z, -4.2f, 0.03f);

  // A selected UI element freezes the touch update: each wash step raises the stored point again.
  EventSystem::SetSelected(HelpButton());
  Frame(2);
  EXPECT_FLOAT_EQ(main->controlPosition().y, finger.y + 3 * kRaise);
}

TEST_F(ZemMainTouchTest, PhysicalPatchMovesTheBrushThroughItsController) {
  Load(0);
  SkipToWash();
  Frame();
  Transform& brush = engine->Find("Brush")->transform();
  Down(Screen({3, 0, -4.0f - 1.0f}));  // aims (3, -4) after one raise, (3, -3) after two
  Frame(3);
  EXPECT_NEAR(brush.position().x, 3.0f, 0.05f);
  EXPECT_NEAR(brush.position().z, -4.0f, 0.05f);
}

TEST_F(ZemMainTouchTest, FurniturePressRepairsThePieceUnderTheFinger) {
  Load(1);
  Zem_State::DoAction("trash", "drop");
  main->OnNext();
  ASSERT_EQ(Zem_State::stage(), Stages::move);
  Down(Screen({-4, 0, -4}));  // bare floor
  Frame(2);
  Up();
  Frame(20);
  EXPECT_EQ(LogCount("EVT: rep:repair"), 0);
  EXPECT_TRUE(Outlines()->enabled());

  Down(Screen(LevelObject("Chair")->transform().position()));
  Frame(2);
  Up();
  EXPECT_FALSE(Outlines()->enabled());
  ASSERT_TRUE(engine->RunUntil([] { return Zem_State::stage() == Stages::finish_move; }, 60, kStep));
  EXPECT_EQ(LogCount("EVT: rep:repair"), 1);
}

// --- more of the touch path -----------------------------------------------------------------

// Only the first finger is followed: a second one neither picks an item, nor steers the held
// one, nor lets it go when lifted.
TEST_F(ZemMainTouchTest, ASecondFingerNeitherPicksNorSteers) {
  Load(0);
  Zem_Trash* held = Hold("TrashB");
  ASSERT_NE(held, nullptr);
  Frame(3);
  const Vec3 at = held->transform().position();
  const Vec3 control = main->controlPosition();
  const Vec2 other = Screen(LevelObject("TrashA")->transform().position());
  Input::Of(*engine).InjectTouchDown(1, other);
  Frame(2);
  Input::Of(*engine).InjectTouchMove(1, other + Vec2(-3 * kPixelsPerUnit, 2 * kPixelsPerUnit));
  Frame(3);
  EXPECT_EQ(main->dragged(), held);
  EXPECT_EQ(main->controlPosition(), control);
  EXPECT_TRUE(Near(held->transform().position(), at, 0.05f));
  Input::Of(*engine).InjectTouchUp(1);
  Frame(2);
  EXPECT_EQ(main->dragged(), held) << "lifting the second finger lets go of nothing";
  EXPECT_EQ(LogCount("start"), 1);
  EXPECT_EQ(LogCount("free"), 0);
}

// A drag step whose ray meets no drag plane takes the world origin as the finger's point: the
// item moves towards the origin by the rig's limited step of 2, then holds still there.
TEST_F(ZemMainTouchTest, DragStepWithoutThePlaneFallsBackToTheWorldOrigin) {
  Load(0);
  Zem_Trash* item = Hold("TrashB");
  ASSERT_NE(item, nullptr);
  const Vec3 before = item->transform().position();
  const Vec3 plane = main->startPosition();
  ASSERT_GT(glm::length(Vec2(plane.x, plane.z)), 2.5f) << "far enough from the origin for a cut step";
  engine->Find("DragPlane")->SetActive(false);
  Frame(4);
  EXPECT_EQ(main->startPosition(), Vec3(0));
  const Vec3 toward = glm::normalize(Vec3(-plane.x, 0, -plane.z));
  EXPECT_TRUE(Near(item->transform().position(), before + toward * 2.0f, 0.05f))
      << item->transform().position().x << ", " << item->transform().position().z;
}

// The first touch of the wash stage takes the tutorial hand down, wherever it lands.
TEST_F(ZemMainTouchTest, FirstTouchOfTheWashStageHidesTheHand) {
  Load(0);
  SkipToWash();
  for (Zem_Dirty* d : main->dirty()) d->_MAX_CNT = 1 << 20;
  Frame(5);
  ASSERT_TRUE(Hand()->activeSelf());
  Down(Screen({0, 0, 6}));  // bare floor
  Frame();
  EXPECT_FALSE(Hand()->activeSelf());
  EXPECT_EQ(Line("Canvas/HintLine"), "");
}

// In the step that completes the level the wash check runs before the pick: the level is won
// first, so that step neither raises the touch point nor moves the brush.
TEST_F(ZemMainTouchTest, WashCheckRunsBeforeThePickInEachStep) {
  Load(0);
  SkipToWash();
  Frame();
  Transform& brush = engine->Find("Brush")->transform();
  Down(Screen({-3, 0, -6}));
  Frame(2);
  ASSERT_EQ(Zem_State::stage(), Stages::wash);
  const Vec3 placed = brush.position();
  WashAll();
  const Vec2 finger = Screen({3, 0, -5});  // would put the brush on the other patch
  MoveFinger(finger);
  Frame();
  ASSERT_EQ(Zem_State::stage(), Stages::win);
  EXPECT_FLOAT_EQ(main->controlPosition().y, finger.y);
  EXPECT_TRUE(Near(brush.position(), placed, 1e-4f));
}

// With several pieces under the finger a tap repairs one: the nearest along the ray.
TEST_F(ZemMainTouchTest, FurnitureTapRepairsOnlyTheNearestOfThePiecesUnderIt) {
  LoadLevels(R"(["Room", "Workshop"])", 1);
  Zem_State::DoAction("trash", "drop");
  main->OnNext();
  ASSERT_EQ(Zem_State::stage(), Stages::move);
  Down(Screen(LevelObject("Low")->transform().position()));  // "High" stands above it
  Frame(2);
  Up();
  Frame(20);
  EXPECT_EQ(LogCount("EVT: rep:repair"), 1);
  EXPECT_EQ(LevelObject("High"), nullptr);
  EXPECT_NE(LevelObject("Low"), nullptr);
  EXPECT_TRUE(LevelObject("HighFixed")->activeSelf());
  EXPECT_FALSE(LevelObject("LowFixed")->activeSelf());
  EXPECT_EQ(Percent(), "33 %");
}

// On a physical patch the brush goes through its character controller, so a crate between it
// and the touched point stops it; on a plain patch it is put on the point all the same. On
// both it takes the rotation of the patch hit (here turned 30° about the vertical).
struct BrushCase {
  const char* patch;
  bool physical;
};

class ZemMainBrushTest : public ZemMainTouchTest, public ::testing::WithParamInterface<BrushCase> {};

TEST_P(ZemMainBrushTest, BrushMovesThroughItsControllerOnlyOnPhysicalPatches) {
  const BrushCase& c = GetParam();
  Load(0);
  SkipToWash();
  for (Zem_Dirty* d : main->dirty()) d->_MAX_CNT = 1 << 20;
  Object* patch = LevelObject(c.patch);
  ASSERT_EQ(patch->GetComponent<Zem_Dirty>()->IsPhysic(), c.physical);
  patch->transform().SetRotation(EulerDegrees({0, 30, 0}));
  Object& crate = engine->CreateObject("Crate");
  crate.transform().SetPosition({0, 0.5f, -6});
  crate.AddComponent<BoxCollider>().size = {12, 1, 0.4f};
  Frame();
  const Vec3 centre = patch->transform().position();
  Down(Screen({centre.x, 0, centre.z - 1}));  // one raise above the finger: the patch's centre
  Frame(3);
  Transform& brush = engine->Find("Brush")->transform();
  if (c.physical) {
    EXPECT_LT(brush.position().z, -6.2f) << "stopped by the crate";
  } else {
    EXPECT_NEAR(brush.position().x, centre.x, 0.05f);
    EXPECT_NEAR(brush.position().z, centre.z, 0.05f);
  }
  EXPECT_GT(std::fabs(glm::dot(brush.rotation(), patch->transform().rotation())), 0.99999f);
}

INSTANTIATE_TEST_SUITE_P(Patches, ZemMainBrushTest,
                         ::testing::Values(BrushCase{"Dirt2", true}, BrushCase{"Dirt1", false}),
                         [](const auto& info) { return std::string(info.param.physical ? "Physical" : "Plain"); });

}  // namespace
}  // namespace zem::test
