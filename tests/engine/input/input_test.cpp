// Input: state latched at the frame start, the mouse as the first touch, injected fingers,
// quick taps between frames, and the event system's selection outliving nothing.
#include "engine/input/input.hpp"

#include <gtest/gtest.h>

#include "engine/core/component.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

class Inputs : public SceneTest {
 protected:
  Input& input() { return Input::Get(); }
  void Frame() { engine->RunFrame(1.0f / 60); }
};

TEST_F(Inputs, MouseIsLatchedAtTheFrameStart) {
  Input& in = input();
  in.SetMouse({10, 20}, true);
  EXPECT_FALSE(in.mouseButton(0));  // not before the next frame starts
  Frame();
  EXPECT_TRUE(in.mouseButton(0));
  EXPECT_TRUE(in.mouseButtonDown(0));
  EXPECT_EQ(in.mousePosition(), Vec2(10, 20));
  in.SetMousePosition({30, 40});
  EXPECT_EQ(in.mousePosition(), Vec2(10, 20));

  Frame();
  EXPECT_TRUE(in.mouseButton(0));
  EXPECT_FALSE(in.mouseButtonDown(0));
  EXPECT_EQ(in.mousePosition(), Vec2(30, 40));

  in.SetMouse({30, 40}, false, true);
  Frame();
  EXPECT_TRUE(in.mouseButtonUp(0));
  EXPECT_TRUE(in.mouseButtonDown(1));
  EXPECT_FALSE(in.mouseButton(2));
  EXPECT_FALSE(in.mouseButton(3));
  EXPECT_FALSE(in.mouseButtonDown(-1));
}

TEST_F(Inputs, QuickClickBetweenFramesShowsForOneFrame) {
  Input& in = input();
  in.SetMouse({5, 5}, true);
  in.SetMouse({5, 5}, false);
  Frame();
  EXPECT_TRUE(in.mouseButtonDown(0));
  EXPECT_EQ(in.touchCount(), 1);
  Frame();
  EXPECT_TRUE(in.mouseButtonUp(0));
  EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(Inputs, LeftMouseIsTheFirstTouchUnlessFingersAreInjected) {
  Input& in = input();
  in.SetMouse({100, 200}, true);
  Frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch(0).position, Vec2(100, 200));

  in.InjectTouchDown(3, {1, 2});
  in.InjectTouchDown(4, {3, 4});
  Frame();
  ASSERT_EQ(in.touchCount(), 2);
  EXPECT_EQ(in.touch(0).fingerId, 3);
  EXPECT_EQ(in.touch(1).position, Vec2(3, 4));

  in.InjectTouchMove(3, {9, 9});
  in.InjectTouchMove(8, {0, 0});  // unknown finger: ignored
  in.InjectTouchUp(4);
  Frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch(0).position, Vec2(9, 9));

  in.ClearInjected();
  in.mouseIsTouch = false;
  Frame();
  EXPECT_EQ(in.touchCount(), 0);
  EXPECT_TRUE(in.mouseButton(0));
}

TEST_F(Inputs, InjectedTapBetweenFramesShowsForOneFrame) {
  Input& in = input();
  in.InjectTouchDown(1, {50, 60});
  in.InjectTouchUp(1);
  Frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch(0).position, Vec2(50, 60));
  Frame();
  EXPECT_EQ(in.touchCount(), 0);

  // Down, up and down again before a frame: the finger simply stays down.
  in.InjectTouchDown(2, {1, 1});
  in.InjectTouchUp(2);
  in.InjectTouchDown(2, {2, 2});
  Frame();
  Frame();
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.touch(0).position, Vec2(2, 2));
}

class Widget : public Component {};

TEST_F(Inputs, SelectionIsClearedWithItsObject) {
  Object& button = engine->CreateObject("button");
  auto& w = button.AddComponent<Widget>();
  EventSystem::SetSelected(&w);
  EXPECT_EQ(EventSystem::selected(), &w);
  Frame();
  EXPECT_EQ(EventSystem::selected(), &w);  // it stays selected until something clears it

  button.Destroy();
  EXPECT_EQ(EventSystem::selected(), nullptr);  // at once, while the memory is still there
  Frame();                                      // freed here: no dangling pointer is left
  EXPECT_EQ(EventSystem::selected(), nullptr);

  // A selection inside a parent that is destroyed, and one alive when its engine goes.
  Object& panel = engine->CreateObject("panel");
  auto& inner = engine->CreateObject("inner", &panel).AddComponent<Widget>();
  EventSystem::SetSelected(&inner);
  engine->ClearScene();
  EXPECT_EQ(EventSystem::selected(), nullptr);

  auto& last = engine->CreateObject("last").AddComponent<Widget>();
  EventSystem::SetSelected(&last);
  engine.reset();
  EXPECT_EQ(EventSystem::selected(), nullptr);
  engine = std::make_unique<Engine>();
}

TEST_F(Inputs, SelectionOfAnotherObjectSurvivesUnrelatedDestroys) {
  auto& kept = engine->CreateObject("kept").AddComponent<Widget>();
  EventSystem::SetSelected(&kept);
  engine->CreateObject("other").Destroy();
  Frame();
  EXPECT_EQ(EventSystem::selected(), &kept);
  EventSystem::ClearSelection();
  EXPECT_EQ(EventSystem::selected(), nullptr);
}

}  // namespace
}  // namespace zem::test
