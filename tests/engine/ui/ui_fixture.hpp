#pragma once
// A canvas built in code, with helpers that add widgets and press them through injected
// touches, the way a finger would.
#include <string>

#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "scene_test.hpp"

namespace zem::test {

class UiTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    engine->screen = {1080, 1920};  // one canvas unit per pixel unless a test says otherwise
    canvasObject = &engine->CreateObject("Canvas");
    canvas = &canvasObject->AddComponent<Canvas>();
  }

  // An object under parent (the canvas by default) with a rect of the given canvas-space
  // centre and size (anchored at the lower-left corner of its parent).
  Object& Widget(const std::string& name, Vec2 center, Vec2 size, Object* parent = nullptr) {
    Object& o = engine->CreateObject(name, parent ? parent : canvasObject);
    auto& rt = o.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 0};
    rt.anchoredPosition = center;
    rt.sizeDelta = size;
    return o;
  }

  template <class T>
  T& WidgetWith(const std::string& name, Vec2 center, Vec2 size, Object* parent = nullptr) {
    Object& o = Widget(name, center, size, parent);
    o.AddComponent<Image>();
    return o.AddComponent<T>();
  }

  // Finger down at a pixel for one frame, then up (optionally somewhere else) for one frame.
  void Tap(Vec2 pixel) { TapAndRelease(pixel, pixel); }
  void TapAndRelease(Vec2 down, Vec2 up) {
    Input::Of(*engine).InjectTouchDown(0, down);
    Step();
    Input::Of(*engine).InjectTouchMove(0, up);
    Step();
    Input::Of(*engine).InjectTouchUp(0);
    Step();
  }

  Object* canvasObject = nullptr;
  Canvas* canvas = nullptr;
};

}  // namespace zem::test
