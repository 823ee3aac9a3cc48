#pragma once
// The tutorial hand: a UI image on the overlay canvas (anchored at the canvas's lower-left
// corner) that loops a tap (press-in, blink) or a move (glide, blink) at targets given as
// scene transforms. Targets are converted to canvas points once, when a hint starts; the
// hand runs one loop at a time, until another starts. Deactivating the object hides it.
//
// Tap cycle: scale to 0.8 × creation scale in 0.5 s, fade out 0.2 s, back to the point and
// fade in 0.2 s (0.9 s). Move cycle: glide over the given time, fade out 0.2 s, back to the
// start and fade in 0.2 s (time + 0.4 s). Both first kill the hand's tweens (transform, rect
// transform, image) without completing them.
#include <functional>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/tween/tween.hpp"

namespace zem {
class Image;
class RectTransform;
class Transform;
}  // namespace zem

class Zem_Hint : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Hint);

  // Taken from the hand's own object when the component is created.
  zem::RectTransform* _fing = nullptr;
  zem::Image* _img = nullptr;
  zem::Vec3 _sc{1, 1, 1};

  // Starts the tap loop at the target's canvas point. Logs an error and does nothing when the
  // target is null, there is no main camera, or the hand lacks its rect transform or image.
  void StartTap(zem::Transform* obj_start);
  // Starts the move loop from one target's canvas point to the other's, gliding over time s.
  void StartMove(zem::Transform* obj_start, zem::Transform* obj_fin, float time);

  // Canvas point of a world position: the main camera's screen point (x, y) scaled by
  // 1920 / screen height. False when there is no main camera.
  static bool CanvasPoint(const zem::Engine& engine, zem::Vec3 world, zem::Vec2& out);

  void OnCreate() override;

 private:
  void StartTap(zem::Vec2 pos);
  void StartMove(zem::Vec2 from, zem::Vec2 to, float time);
  bool Ready();
  void KillTweens();
  void Place(zem::Vec2 pos);
  // Fades the image's alpha over 0.2 s.
  zem::TweenId FadeTo(float alpha, std::function<void()> then);
  // The end of a cycle: fade out, back to the start point, fade in, then restart.
  void Blink(zem::Vec2 back, std::function<void()> restart);
};
