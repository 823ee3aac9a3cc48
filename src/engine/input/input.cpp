/*
 * Collects raw mouse, touch and key input between frames and latches it into the state that game
 * code reads during a frame. Mouse and touch calls pass through Raw, which informs the observer
 * and decides whether Apply changes the raw state. OnInput then copies raw state to latched state
 * and settles presses that were too short to span a frame start. The selected UI element is kept
 * separately, in the engine's state.
 */
#include "engine/input/input.hpp"

#include <algorithm>

#include "engine/core/component.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"

namespace zem {
namespace {

bool Contains(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

Input& Input::Of(Engine& engine) { return engine.System<Input>(); }

// Raw runs the observer even while input is held, and its result alone decides whether the event
// is applied here; a replay calls Apply directly and so gets past the hold.
void Input::SetMouse(Vec2 pixel, bool left, bool right, bool middle) {
  if (Raw({RawEvent::Kind::Mouse, 0, pixel, left, right, middle}))
    Apply({RawEvent::Kind::Mouse, 0, pixel, left, right, middle});
}

void Input::SetMousePosition(Vec2 pixel) {
  if (Raw({RawEvent::Kind::MousePosition, 0, pixel})) Apply({RawEvent::Kind::MousePosition, 0, pixel});
}

void Input::InjectTouchDown(int fingerId, Vec2 pixel) {
  if (Raw({RawEvent::Kind::TouchDown, fingerId, pixel})) Apply({RawEvent::Kind::TouchDown, fingerId, pixel});
}

void Input::InjectTouchMove(int fingerId, Vec2 pixel) {
  if (Raw({RawEvent::Kind::TouchMove, fingerId, pixel})) Apply({RawEvent::Kind::TouchMove, fingerId, pixel});
}

void Input::InjectTouchUp(int fingerId) {
  if (Raw({RawEvent::Kind::TouchUp, fingerId})) Apply({RawEvent::Kind::TouchUp, fingerId});
}

void Input::ClearInjected() {
  if (Raw({RawEvent::Kind::ClearInjected})) Apply({RawEvent::Kind::ClearInjected});
}

void Input::Apply(const RawEvent& e) {
  const int fingerId = e.fingerId;
  switch (e.kind) {
    case RawEvent::Kind::Mouse: {
      rawMouse_ = e.pixel;
      const bool now[3] = {e.left, e.right, e.middle};
      for (int b = 0; b < 3; ++b) {
        // Only a change from up to down is noted. A press and release between two frame starts
        // leaves rawButtons_ false but this flag true, so the next latch still reports the button
        // down.
        if (now[b] && !rawButtons_[b]) pressedSinceLatch_[b] = true;
        rawButtons_[b] = now[b];
      }
      break;
    }
    case RawEvent::Kind::MousePosition:
      rawMouse_ = e.pixel;
      break;
    case RawEvent::Kind::TouchDown: {
      auto it =
          std::find_if(injected_.begin(), injected_.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
      // A finger that is already down is moved rather than added again, which keeps one entry per
      // id.
      if (it != injected_.end()) {
        it->position = e.pixel;
        std::erase(releaseAfterLatch_, fingerId);  // lifted and put down again before a frame
        break;
      }
      injected_.push_back(Touch{fingerId, e.pixel});
      unlatched_.push_back(fingerId);
      break;
    }
    case RawEvent::Kind::TouchMove:
      for (Touch& t : injected_)
        if (t.fingerId == fingerId) t.position = e.pixel;
      break;
    case RawEvent::Kind::TouchUp:
      // No frame has seen this finger yet, so it stays in injected_ and is only marked for
      // release. Down and up of finger 3 before a frame start thus show it in touches_ for one
      // frame, and it is gone in the next.
      if (Contains(unlatched_, fingerId)) {
        if (!Contains(releaseAfterLatch_, fingerId)) releaseAfterLatch_.push_back(fingerId);
        break;
      }
      std::erase_if(injected_, [&](const Touch& t) { return t.fingerId == fingerId; });
      break;
    case RawEvent::Kind::ClearInjected:
      injected_.clear();
      unlatched_.clear();
      releaseAfterLatch_.clear();
      break;
  }
}

bool Input::keyDown(char key) const { return std::find(keysDown_.begin(), keysDown_.end(), key) != keysDown_.end(); }

void Input::PressKey(char key) { pressedKeys_.push_back(key); }

void Input::OnInput() {
  keysDown_ = std::move(pressedKeys_);
  // A moved-from vector has an unspecified content, so it is cleared before new keys are
  // collected.
  pressedKeys_.clear();
  for (int b = 0; b < 3; ++b) {
    // The old latched value must be saved before it is overwritten, since mouseButtonDown and
    // mouseButtonUp compare the two.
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
  Engine* e = StaticEngine();
  // FindState is used so that merely asking does not create the state; without one, nothing is
  // selected.
  Selection* s = e ? e->FindState<Selection>() : nullptr;
  return s ? s->selected.Get() : nullptr;
}

void EventSystem::SetSelected(Component* c) {
  // A null component, or one whose object is missing or no longer alive, clears the selection
  // instead of leaving the previous one in place.
  if (!c || !c->objectOrNull() || !c->object().IsAlive()) {
    ClearSelection();
    return;
  }
  c->engine().State<Selection>().selected = c;
}

void EventSystem::ClearSelection() {
  if (Engine* e = StaticEngine())
    if (Selection* s = e->FindState<Selection>()) s->selected.Reset();
}

}  // namespace zem
