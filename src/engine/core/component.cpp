/*
 * Forwards a component's enable changes and routine calls to the engine reached through its
 * object, so the accessors and routine calls need an attached component.
 */
#include "engine/core/component.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"

namespace zem {

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  // Set before notifying, since NotifyEnable ignores a component whose flag is off.
  enabled_ = on;
  // Otherwise only the flag changes and no hook runs.
  if (!object_ || !object_->built() || !object_->activeInHierarchy()) return;
  if (on) {
    // OnCreate has to come before the first OnEnable.
    if (!createNotified_) object_->engine().NotifyCreate(*this);
    object_->engine().NotifyEnable(*this);
  } else {
    object_->engine().NotifyDisable(*this);
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy() && object_->IsAlive();
}

RoutineId Component::StartRoutine(Routine routine) { return object_->engine().StartRoutine(*this, std::move(routine)); }
void Component::StopRoutines() { object_->engine().StopRoutinesWhere(Engine::StopBy::Owner, this); }
void Component::StopRoutine(RoutineId id) { object_->engine().StopRoutinesWhere(Engine::StopBy::Id, nullptr, id); }

}  // namespace zem
