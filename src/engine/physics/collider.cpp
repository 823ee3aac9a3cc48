/*
 * Links a collider to the physics world: enabling adds it, and disabling or destruction removes it
 * if it still has a world.
 */
#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {

Collider::Collider() : impl_(std::make_unique<Impl>()) { impl_->entry.collider = this; }

Collider::~Collider() {
  if (impl_->world) impl_->world->RemoveCollider(*this);
}

// The nearest body decides, starting at this object: if it is in no world the result is null,
// without trying ancestors further up.
Rigidbody* Collider::attachedRigidbody() const {
  for (const Object* o = &object(); o; o = o->parent())
    if (Rigidbody* rb = o->GetComponent<Rigidbody>()) return rb->impl() && rb->impl()->world ? rb : nullptr;
  return nullptr;
}

void Collider::OnEnable() { engine().System<PhysicsWorld>().impl().AddCollider(*this); }

void Collider::OnDisable() {
  if (impl_->world) impl_->world->RemoveCollider(*this);
}

void Collider::OnDestroy() {
  if (impl_->world) impl_->world->RemoveCollider(*this);
}

void Collider::MarkShapeChanged() { impl_->shapeDirty = true; }

}  // namespace zem
