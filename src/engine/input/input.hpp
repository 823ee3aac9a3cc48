#pragma once
// Touches and mouse buttons, in screen pixels with the origin at the bottom-left and y up.
// On the desktop the left mouse button acts as the first touch. Tests, the autoplay bot and
// replays inject touches; the window feeds the mouse. The UI event system's selection lives
// here too, because touch control asks for it.
//
// Everything is latched once at the start of a frame (OnInput): reads during the frame see
// that state, whatever the window or injection does meanwhile. A press that is released
// again before the next frame start still shows for one frame (down that frame, up the next),
// for mouse buttons and injected fingers alike, so quick taps are never lost.
#include <functional>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/math.hpp"

namespace zem {

class Component;

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};
};

class Input : public EngineSystem {
 public:
  // The engine's input (made on first use).
  static Input& Of(Engine& engine);

  // Touches as of the start of this frame.
  int touchCount() const { return int(touches_.size()); }
  Touch touch(int i) const { return touches_.at(std::size_t(i)); }

  // Mouse: position and buttons (0 left, 1 right, 2 middle) as of the start of this frame.
  Vec2 mousePosition() const { return mouse_; }
  bool mouseButton(int b) const { return b >= 0 && b < 3 && buttons_[b]; }
  bool mouseButtonDown(int b) const { return b >= 0 && b < 3 && buttons_[b] && !prevButtons_[b]; }
  bool mouseButtonUp(int b) const { return b >= 0 && b < 3 && !buttons_[b] && prevButtons_[b]; }

  // Raw state written by the window or by injection; takes effect at the next frame start.
  void SetMouse(Vec2 pixel, bool left, bool right = false, bool middle = false);
  void SetMousePosition(Vec2 pixel);
  // Injected finger: down/move/up by finger id. Injected touches replace the mouse touch.
  void InjectTouchDown(int fingerId, Vec2 pixel);
  void InjectTouchMove(int fingerId, Vec2 pixel);
  void InjectTouchUp(int fingerId);
  void ClearInjected();
  // Whether the left mouse button counts as the first touch (true on the desktop).
  bool mouseIsTouch = true;

  // Keys by the character they stand for ('r'): true in the frame after the key went down.
  bool keyDown(char key) const;
  // Raw, from the window: a key went down (takes effect at the next frame start).
  void PressKey(char key);
  // One raw call above, as a value: what a recording keeps and a replay feeds back.
  struct RawEvent {
    enum class Kind { Mouse, MousePosition, TouchDown, TouchMove, TouchUp, ClearInjected };
    Kind kind = Kind::Mouse;
    int fingerId = 0;                                  // touches
    Vec2 pixel{0, 0};                                  // mouse and touch down/move
    bool left = false, right = false, middle = false;  // Mouse
    bool operator==(const RawEvent&) const = default;
  };
  // Every later raw call (the window's, the bot's, a test's) is handed to the observer in
  // call order, before it takes effect. An empty function removes it.
  void SetObserver(std::function<void(const RawEvent&)> observer) { observer_ = std::move(observer); }
  // While held, raw calls are still observed but change nothing; only Apply does. A replay
  // holds the input so that the window's own mouse cannot disturb it.
  void SetHeld(bool held) { held_ = held; }
  bool held() const { return held_; }
  // Performs a raw call, held or not (not observed).
  void Apply(const RawEvent& e);

  void OnInput() override;
  int Order() const override { return SystemOrder::kInput; }

 private:
  std::vector<Touch> touches_;
  std::vector<Touch> injected_;
  Vec2 mouse_{0, 0}, rawMouse_{0, 0};
  bool buttons_[3]{}, prevButtons_[3]{}, rawButtons_[3]{};
  bool pressedSinceLatch_[3]{};         // went down since the last frame start
  std::vector<int> unlatched_;          // fingers put down since the last frame start
  std::vector<int> releaseAfterLatch_;  // of those, lifted before a frame saw them
  std::vector<char> keysDown_, pressedKeys_;
  std::function<void(const RawEvent&)> observer_;
  bool held_ = false;
  // Observes e; true when it is to take effect.
  bool Raw(const RawEvent& e) {
    if (observer_) observer_(e);
    return !held_;
  }
};

// The UI event system's selected element: pressing a button or toggle selects it; it stays
// selected until code clears it. selected() is nullptr once the element's object has been
// destroyed (from the Destroy call on, and after its memory is gone), never a dangling pointer.
class EventSystem {
 public:
  static Component* selected();
  static void SetSelected(Component* c);
  static void ClearSelection();
};

}  // namespace zem
