#include "engine/physics/physics_internal.hpp"

namespace zem {

CharacterController::CharacterController() : impl_(std::make_unique<Impl>()) {}

CharacterController::~CharacterController() {
  if (impl_->world) impl_->world->RemoveController(*this);
}

bool CharacterController::Move(Vec3 offset) {
  if (!impl_->world) return false;  // disabled or inactive: stays where it is
  return impl_->world->MoveController(*this, offset);
}

void CharacterController::OnEnable() { engine().System<PhysicsWorld>().impl().AddController(*this); }

void CharacterController::OnDisable() {
  if (impl_->world) impl_->world->RemoveController(*this);
}

}  // namespace zem
