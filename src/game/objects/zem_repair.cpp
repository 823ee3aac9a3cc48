#include "game/objects/zem_repair.hpp"

#include <algorithm>

#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "game/flow/zem_state.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/objects/zem_utils.hpp"

namespace {
constexpr float kRepairTime = 0.25f;

// Below this dot product two unit rotations are each other's negation, up to rounding.
constexpr float kOppositeDot = -1.0f + 1e-6f;

// Normalised linear blend of two rotations: the components blended linearly as they are,
// then normalised, so a target on the far side of the start (a negative dot product) is
// reached the long way round. The blend passes through zero length only when the target is
// exactly the negated start; that is the same rotation, so it is taken on the start's side
// and the piece does not turn.
zem::Quat Nlerp(zem::Quat from, zem::Quat to, float t) {
  if (glm::dot(from, to) < kOppositeDot) to = -to;
  const zem::Quat q(from.w + (to.w - from.w) * t, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t,
                    from.z + (to.z - from.z) * t);
  return glm::normalize(q);
}
}  // namespace

void Zem_Repair::Describe(zem::data::TypeBuilder<Zem_Repair>& t) {
  t.Field("_NEW_ONE", &Zem_Repair::_NEW_ONE, zem::data::Required);
}

void Zem_Repair::OnEnable() { Zem_State::evt_main_start_move.Subscribe<&Zem_Repair::OnStartMove>(this); }

void Zem_Repair::OnDisable() { Zem_State::evt_main_start_move.Unsubscribe<&Zem_Repair::OnStartMove>(this); }

void Zem_Repair::OnStart() {
  _out = object().GetComponent<zem::Outline>();
  if (_out) _out->SetEnabled(false);
}

void Zem_Repair::OnStartMove() {
  if (_out) _out->SetEnabled(true);
}

void Zem_Repair::Repair() {
  _pos = transform().position();
  _rot = transform().rotation();
  StartRoutine(CR_Repair(kRepairTime));
}

zem::Routine Zem_Repair::CR_Repair(float time) {
  Zem_TimedSteps steps(engine(), time);
  while (steps.Running()) {
    const float t = std::clamp(steps.Advance(), 0.0f, 1.0f);
    if (_NEW_ONE) {
      const zem::Transform& target = _NEW_ONE->transform();
      transform().SetPose(_pos + (target.position() - _pos) * t, Nlerp(_rot, target.rotation(), t));
    }
    co_await zem::NextFrame();
  }
  zem::ParticleSystem* burst = Zem_Storage::code ? Zem_Storage::code->repair_part : nullptr;
  if (burst && _NEW_ONE) {
    burst->transform().SetPosition(_NEW_ONE->transform().position());
    burst->Play();
  } else if (!burst) {
    zem::Log::Error("Zem_Repair: no repair burst (Zem_Storage.repair_part) in the scene", &object());
  }
  IDo("repair");
  if (_NEW_ONE) _NEW_ONE->SetActive(true);
  Zem_State::Vibrate(true);
  object().Destroy();
}

void Zem_Repair::IDo(const std::string& act) { Zem_State::DoAction(_module, act); }
