/*
 * Keeps a body's settings and velocities usable whether or not a Bullet body is in a world.
 * Setters record the value here first, then pass it on if there is a world or live body to take
 * it; getters read Bullet only for a live, non-kinematic body and otherwise return the stored
 * value. Enabling, disabling and destruction hand the body to and from the physics world.
 */
#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {

Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>()) {
  impl_->entry.kind = phys::EntryKind::Body;
  impl_->entry.body = this;
}

Rigidbody::~Rigidbody() {
  if (impl_->world) impl_->world->RemoveBody(*this);
}

void Rigidbody::SetMass(float kg) {
  // Written as !(kg > 0) so that NaN is refused along with zero and negatives; infinity needs the
  // second test.
  if (!(kg > 0) || !std::isfinite(kg)) {
    Log::Warning("Rigidbody: mass must be a positive number; keeping " + std::to_string(mass_), &object());
    return;
  }
  mass_ = kg;
  if (impl_->world) impl_->world->UpdateBodyMode(*this, false);
}

void Rigidbody::SetKinematic(bool on) {
  if (kinematic_ == on) return;
  // Null unless the body is in the world now; then only the flag and the stored velocities change.
  // Otherwise the flag flips between taking out and reinserting, never while the body is inside.
  PhysicsWorld::Impl* w = impl_->body && impl_->body->isInWorld() ? impl_->world : nullptr;
  if (w) w->TakeOutBody(*this);
  kinematic_ = on;
  if (on) pendingVelocity_ = pendingAngular_ = Vec3(0);
  if (w) w->InsertBody(*this);
}

void Rigidbody::SetUseGravity(bool on) {
  if (gravity_ == on) return;
  gravity_ = on;
  if (impl_->world) impl_->world->UpdateBodyMode(*this, false);
}

Vec3 Rigidbody::velocity() const {
  const btRigidBody* b = impl_->body.get();
  if (b && b->isInWorld() && !kinematic_) return phys::ToVec(b->getLinearVelocity());
  return pendingVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
  if (!phys::Finite(v)) {
    Log::Warning("Rigidbody: velocity is not finite; ignored", &object());
    return;
  }
  pendingVelocity_ = v;
  btRigidBody* b = impl_->body.get();
  if (b && b->isInWorld() && !kinematic_) {
    b->setLinearVelocity(phys::ToBt(v));
    b->activate(true);
  }
}

Vec3 Rigidbody::angularVelocity() const {
  const btRigidBody* b = impl_->body.get();
  if (b && b->isInWorld() && !kinematic_) return phys::ToVec(b->getAngularVelocity());
  return pendingAngular_;
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (!phys::Finite(w)) {
    Log::Warning("Rigidbody: angular velocity is not finite; ignored", &object());
    return;
  }
  pendingAngular_ = w;
  btRigidBody* b = impl_->body.get();
  if (b && b->isInWorld() && !kinematic_) {
    // With rotation frozen the live body gets zero while pendingAngular_ keeps w: after setting
    // (0, 2, 0), Bullet is given (0, 0, 0).
    b->setAngularVelocity(freezeRotation ? btVector3(0, 0, 0) : phys::ToBt(w));
    b->activate(true);
  }
}

void Rigidbody::OnEnable() { engine().System<PhysicsWorld>().impl().AddBody(*this); }

void Rigidbody::OnDisable() {
  if (impl_->world) impl_->world->RemoveBody(*this);
}

void Rigidbody::OnDestroy() {
  PhysicsWorld::Impl* w = impl_->world;
  if (!w) {
    // A body without a world is still passed to ForgetConnected, through the engine's system if
    // there is one.
    if (auto* sys = engine().GetSystem<PhysicsWorld>()) w = &sys->impl();
  } else {
    w->RemoveBody(*this);
  }
  if (w) w->ForgetConnected(*this);
}

}  // namespace zem
