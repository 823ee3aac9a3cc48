#pragma once
// Scene fields of the physics components.
#include "engine/data/registry.hpp"

namespace zem {

// Registers Rigidbody, BoxCollider, SphereCollider, CapsuleCollider, FixedJoint and
// CharacterController with their scene fields.
void RegisterPhysicsTypes(data::Registry& registry);

}  // namespace zem
