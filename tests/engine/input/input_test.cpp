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
  Input& input() { return Input::Of(*engine); }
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
  NewEngine();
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

// What a recording keeps: every raw call in order; fed back to a held input, the same
// calls give the same touches frame by frame, and the held input ignores everything else.
TEST_F(Inputs, ObservedCallsFedBackToAHeldInputGiveTheSameTouches) {
  std::vector<Input::RawEvent> calls;
  input().SetObserver([&](const Input::RawEvent& e) { calls.push_back(e); });
  using Frames = std::vector<std::vector<Touch>>;
  auto play = [&](Input& in, Frames& seen) {
    in.InjectTouchDown(0, {5, 6});
    in.InjectTouchUp(0);  // a tap between two frames
    Frame();
    seen.push_back({in.touchCount() > 0 ? in.touch(0) : Touch{-1}});
    in.InjectTouchDown(1, {7, 8});
    in.InjectTouchMove(1, {9, 10});
    in.SetMouse({1, 2}, true);
    Frame();
    seen.push_back({in.touch(0)});
    in.ClearInjected();
    Frame();
    seen.push_back({in.touchCount() > 0 ? in.touch(0) : Touch{-1}});
  };
  Frames live;
  play(input(), live);
  input().SetObserver({});
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[1], (Input::RawEvent{Input::RawEvent::Kind::TouchUp, 0}));

  NewEngine();
  Input& held = input();
  held.SetHeld(true);
  held.InjectTouchDown(3, {100, 100});  // the window's or anyone's: no effect while held
  held.SetMouse({50, 50}, true);
  Frames fed;
  std::size_t at = 0;
  auto feed = [&](std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) held.Apply(calls[at++]);
    Frame();
    fed.push_back({held.touchCount() > 0 ? held.touch(0) : Touch{-1}});
  };
  feed(2);
  feed(3);
  feed(1);
  ASSERT_EQ(fed.size(), live.size());
  for (std::size_t i = 0; i < fed.size(); ++i) {
    EXPECT_EQ(fed[i][0].fingerId, live[i][0].fingerId) << i;
    EXPECT_EQ(fed[i][0].position, live[i][0].position) << i;
  }
  EXPECT_EQ(live[0][0].position, Vec2(5, 6));
  EXPECT_EQ(live[1][0].fingerId, 1);
  EXPECT_EQ(live[2][0].position, Vec2(1, 2));  // the mouse as the touch again
}

}  // namespace
}  // namespace zem::test
