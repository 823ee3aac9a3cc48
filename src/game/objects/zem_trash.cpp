#include "game/objects/zem_trash.hpp"

#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/physics/physics.hpp"
#include "engine/tween/tween.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_utils.hpp"

namespace {
constexpr float kMaxStep = 2.0f;     // longest finger step a held item follows per physics step
constexpr float kDropSpeed = 15.0f;  // units per second along the arc's chord
constexpr float kDropBulge = 2.0f;   // height of the arc above its chord at the middle
constexpr int kSpin = 120;           // spin per axis drawn from [-kSpin, kSpin) degrees
}  // namespace

void Zem_Trash::OnStart() { TakeParts(); }

// The body and collider are fetched when the item first runs; an item asked to act before
// that (or a broken template without them) fetches them on demand and says once what is missing.
void Zem_Trash::TakeParts() {
  if (_rb && _cd) return;
  _rb = object().GetComponent<zem::Rigidbody>();
  _cd = object().GetComponent<zem::Collider>();
  if ((!_rb || !_cd) && !partsMissingSaid_) {
    zem::Log::Error("Zem_Trash: the item needs a Rigidbody and a Collider on its object", &object());
    partsMissingSaid_ = true;
  }
}

void Zem_Trash::StartDrag() {
  TakeParts();
  if (_rb) _rb->SetKinematic(true);
}

void Zem_Trash::Ready() {
  TakeParts();
  _ready = true;
  if (!_rb) return;
  _rb->SetKinematic(false);
  _rb->SetUseGravity(false);
}

void Zem_Trash::Free() {
  TakeParts();
  _ready = false;
  if (_rb) {
    _rb->SetKinematic(false);
    _rb->SetUseGravity(true);
  }
  zem::Tween::Kill(engine(), &transform());
}

void Zem_Trash::Move(zem::Vec3 delta) {
  if (!_ready || !_rb) return;
  _rb->SetAngularVelocity({0, 0, 0});
  const float len = glm::length(delta);
  if (len > kMaxStep) delta *= kMaxStep / len;
  const float dt = zem::Time::deltaTime();
  // With the clock frozen there is no step to cover: hold still rather than divide by zero.
  _rb->SetVelocity(dt > 0 ? delta / dt : zem::Vec3(0));
}

void Zem_Trash::Drop(zem::Vec3 dist) {
  TakeParts();
  if (_rb) _rb->SetKinematic(true);
  if (_cd) _cd->SetEnabled(false);
  _start = transform().position();
  _fin = dist;
  const float time = glm::distance(_start, _fin) / kDropSpeed;
  zem::Vec3 spin;  // drawn one after the other: x, then y, then z
  spin.x = float(zem::Random::Range(-kSpin, kSpin));
  spin.y = float(zem::Random::Range(-kSpin, kSpin));
  spin.z = float(zem::Random::Range(-kSpin, kSpin));
  zem::Tween::Kill(engine(), &transform());
  zem::Tween::RotateBy(transform(), spin, time);
  StartRoutine(CRDrop(time));
}

zem::Routine Zem_Trash::CRDrop(float time) {
  if (_rb) _rb->SetKinematic(true);
  Zem_TimedSteps steps(engine(), time);
  while (steps.Running()) {
    const float t = steps.Advance();
    const float tc = std::clamp(t, 0.0f, 1.0f);
    const zem::Vec3 bulge(0, kDropBulge * std::sin(zem::kPi * t), 0);
    transform().SetPosition(_start + (_fin - _start) * tc + bulge);
    co_await zem::NextFrame();
  }
  IDo("drop");
  Zem_State::Vibrate(true);
  object().Destroy();
}

void Zem_Trash::IDo(const std::string& act) { Zem_State::DoAction(_module, act); }
