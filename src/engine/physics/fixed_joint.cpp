/*
 * Ties a joint component to the physics world's joint list. Enabling or relinking builds no Bullet
 * constraint here: it discards the stored relative pose and marks the joints dirty, and the
 * world's next Sync builds the constraint from the poses of that moment once the bodies are in the
 * world.
 */
#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {

FixedJoint::FixedJoint() = default;

FixedJoint::~FixedJoint() {
  // The world lists joints by raw pointer, so a joint must leave that list before it dies.
  if (impl_ && impl_->world) impl_->world->ForgetJoint(*this);
}

void FixedJoint::SetConnectedBody(Rigidbody* body) {
  if (impl_ && (body ? connected_.Is(body) : connected_.empty())) return;
  connected_ = body;
  PhysicsWorld::Impl& w = impl_ && impl_->world ? *impl_->world : engine().System<PhysicsWorld>().impl();
  w.KnowJoint(*this);  // so the world can clear the link when that body goes away
  impl_->haveFrame = false;
  if (impl_->constraint) {
    w.world.removeConstraint(impl_->constraint.get());
    impl_->constraint.reset();
    impl_->a = impl_->b = nullptr;
  }
  w.jointsDirty = true;
}

void FixedJoint::OnEnable() {
  PhysicsWorld::Impl& w = engine().System<PhysicsWorld>().impl();
  w.KnowJoint(*this);
  impl_->registered = true;
  impl_->haveFrame = false;
  w.jointsDirty = true;
}

void FixedJoint::OnDisable() {
  if (!impl_ || !impl_->world) return;
  impl_->registered = false;
  if (impl_->constraint) {
    impl_->world->world.removeConstraint(impl_->constraint.get());
    impl_->constraint.reset();
    impl_->a = impl_->b = nullptr;
  }
}

}  // namespace zem
