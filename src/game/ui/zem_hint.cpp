/*
 * Drives the tutorial hand as an endless chain of tweens. The public starters turn scene
 * transforms into canvas points and pass them to private overloads, which kill the old tweens,
 * place the hand and start the first tween. Its completion leads into Blink, whose last fade calls
 * the same private starter again with the same points, so the loop needs neither the targets nor
 * the camera after the start.
 */
#include "game/ui/zem_hint.hpp"

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"
#include "engine/ui/ui.hpp"

namespace {

constexpr float kPressScale = 0.8f;
constexpr float kPressTime = 0.5f;
constexpr float kFadeTime = 0.2f;

}  // namespace

void Zem_Hint::OnCreate() {
  _fing = object().GetComponent<zem::RectTransform>();
  _img = object().GetComponent<zem::Image>();
  // Read before a tap has shrunk the hand, so each tap cycle can return to this scale.
  _sc = transform().localScale();
  if (!_fing || !_img) zem::Log::Error("Zem_Hint: the hand needs a RectTransform and an Image", &object());
}

// Both axes are scaled by the height, which keeps proportions: on a screen 960 pixels high, (300,
// 480) becomes (600, 960). A screen height of 0 also gives false, which avoids the division.
bool Zem_Hint::CanvasPoint(const zem::Engine& engine, zem::Vec3 world, zem::Vec2& out) {
  zem::Camera* cam = zem::Camera::main();
  if (!cam) return false;
  zem::Vec3 screen = cam->WorldToScreenPoint(world);
  const float h = float(engine.screen.height);
  if (!(h > 0)) return false;
  out = {screen.x * zem::kCanvasHeight / h, screen.y / h * zem::kCanvasHeight};
  return true;
}

bool Zem_Hint::Ready() {
  if (_fing && _img) return true;
  zem::Log::Error("Zem_Hint: no hint without the hand's RectTransform and Image", &object());
  return false;
}

void Zem_Hint::StartTap(zem::Transform* obj_start) {
  zem::Vec2 p;
  if (!obj_start || !CanvasPoint(engine(), obj_start->position(), p)) {
    zem::Log::Error("Zem_Hint: tap hint needs a target and a main camera", &object());
    return;
  }
  StartTap(p);
}

void Zem_Hint::StartMove(zem::Transform* obj_start, zem::Transform* obj_fin, float time) {
  zem::Vec2 p, q;
  // The null tests come first, so position() is called only on targets that exist.
  if (!obj_start || !obj_fin || !CanvasPoint(engine(), obj_start->position(), p) ||
      !CanvasPoint(engine(), obj_fin->position(), q)) {
    zem::Log::Error("Zem_Hint: move hint needs two targets and a main camera", &object());
    return;
  }
  StartMove(p, q, time);
}

// The scale, glide and fade tweens are keyed to three different targets, so each needs its own
// kill; one left running would disturb the next loop. Callers check Ready first.
void Zem_Hint::KillTweens() {
  zem::Tween::Kill(engine(), &transform());
  zem::Tween::Kill(engine(), _fing);
  zem::Tween::Kill(engine(), _img);
}

void Zem_Hint::Place(zem::Vec2 pos) { _fing->anchoredPosition = pos; }

zem::TweenId Zem_Hint::FadeTo(float alpha, std::function<void()> then) {
  return zem::Tween::Float(
      _img, object(), [img = _img] { return img->alpha(); }, [img = _img](float a) { img->SetAlpha(a); }, alpha,
      kFadeTime, std::move(then));
}

// The hand jumps back only once it is fully transparent, so the return is not seen. The outer
// lambda is mutable so that it can move restart on to the second fade.
void Zem_Hint::Blink(zem::Vec2 back, std::function<void()> restart) {
  FadeTo(0.0f, [this, back, restart = std::move(restart)]() mutable {
    Place(back);
    FadeTo(1.0f, std::move(restart));
  });
}

void Zem_Hint::StartTap(zem::Vec2 pos) {
  if (!Ready()) return;
  KillTweens();
  Place(pos);
  // A finished tap leaves the hand at 0.8 of its scale through the blink; the next cycle restores
  // it here before pressing in again.
  transform().SetLocalScale(_sc);
  zem::Tween::ScaleTo(transform(), _sc * kPressScale, kPressTime,
                      [this, pos] { Blink(pos, [this, pos] { StartTap(pos); }); });
}

void Zem_Hint::StartMove(zem::Vec2 from, zem::Vec2 to, float time) {
  if (!Ready()) return;
  KillTweens();
  Place(from);
  // The glide starts from wherever the hand is when the tween first ticks: here, at from.
  zem::Tween::Vector2(
      _fing, object(), [rt = _fing] { return rt->anchoredPosition; }, [this](zem::Vec2 v) { Place(v); }, to, time,
      [this, from, to, time] { Blink(from, [this, from, to, time] { StartMove(from, to, time); }); });
}
