#include "engine/input/input.hpp"

#include <algorithm>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace zem {
namespace {

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

Input& Input::Get() { return Engine::Current().System<Input>(); }

void Input::SetMouse(Vec2 pixel, bool left, bool right, bool middle) {
  rawMouse_ = pixel;
  const bool now[3] = {left, right, middle};
  for (int b = 0; b < 3; ++b) {
    if (now[b] && !rawButtons_[b]) pressedSinceLatch_[b] = true;
    rawButtons_[b] = now[b];
  }
}

void Input::SetMousePosition(Vec2 pixel) { rawMouse_ = pixel; }

void Input::InjectTouchDown(int fingerId, Vec2 pixel) {
  auto it = std::find_if(injected_.begin(), injected_.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
  if (it != injected_.end()) {
    it->position = pixel;
    std::erase(releaseAfterLatch_, fingerId);  // lifted and put down again before a frame
    return;
  }
  injected_.push_back(Touch{fingerId, pixel});
  unlatched_.push_back(fingerId);
}

void Input::InjectTouchMove(int fingerId, Vec2 pixel) {
  for (Touch& t : injected_)
    if (t.fingerId == fingerId) t.position = pixel;
}

void Input::InjectTouchUp(int fingerId) {
  if (Contains(unlatched_, fingerId)) {
    if (!Contains(releaseAfterLatch_, fingerId)) releaseAfterLatch_.push_back(fingerId);
    return;
  }
  std::erase_if(injected_, [&](const Touch& t) { return t.fingerId == fingerId; });
}

void Input::ClearInjected() {
  injected_.clear();
  unlatched_.clear();
  releaseAfterLatch_.clear();
}

bool Input::keyDown(char key) const { return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end(); }

void Input::PressKey(char key) { pressedKeys_.push_back(key); }

void Input::OnInput() {
  keysDown_ = std::move(pressedKeys_);
  pressedKeys_.clear();
  for (int b = 0; b < 3; ++b) {
    prevButtons_[b] = buttons_[b];
    buttons_[b] = rawButtons_[b] || pressedSinceLatch_[b];
    pressedSinceLatch_[b] = false;
  }
  mouse_ = rawMouse_;

  touches_.clear();
  if (!injected_.empty())
    touches_ = injected_;
  else if (mouseIsTouch && buttons_[0])
    touches_.push_back(Touch{0, mouse_});

  // Fingers lifted before this frame saw them were shown once now; they go away next frame.
  for (int id : releaseAfterLatch_) std::erase_if(injected_, [&](const Touch& t) { return t.fingerId == id; });
  releaseAfterLatch_.clear();
  unlatched_.clear();
}

// --- selection -----------------------------------------------------------------------------

namespace {

// The selection of one engine; a Ref, so a freed element is never handed out.
struct Selection {
  Ref<Component> selected;
};

}  // namespace

Component* EventSystem::selected() {
  Engine* e = Engine::CurrentOrNull();
  Selection* s = e ? e->FindState<Selection>() : nullptr;
  return s ? s->selected.Get() : nullptr;
}

void EventSystem::SetSelected(Component* c) {
  if (!c || !c->objectOrNull() || !c->object().IsAlive()) {
    ClearSelection();
    return;
  }
  c->engine().State<Selection>().selected = c;
}

void EventSystem::ClearSelection() {
  if (Engine* e = Engine::CurrentOrNull())
    if (Selection* s = e->FindState<Selection>()) s->selected.Reset();
}

}  // namespace zem
