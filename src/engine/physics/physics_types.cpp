/*
 * Binds scene field names to the physics components so that scene data can fill them in. Plain
 * fields are bound to the data member itself and are compared or read later by the physics world,
 * while mass, isKinematic, useGravity and connectedBody go through setters, because a change there
 * has to reach the body or joint at once.
 */
#include "engine/physics/physics_types.hpp"

#include <nlohmann/json.hpp>

#include "engine/physics/physics.hpp"

namespace zem {

namespace {

// The casts turn members of Collider into members of T, so the builder stays typed on the derived
// collider and the caller can chain that type's own fields.
template <class T>
data::TypeBuilder<T>& ColliderFields(data::TypeBuilder<T>& t) {
  return t.Field("center", static_cast<Vec3 T::*>(&Collider::center))
      .Field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
}

}  // namespace

void RegisterPhysicsTypes(data::Registry& registry) {
  registry.Register<Rigidbody>()
      .Custom("mass", "positive number",
              [](Component& c, const nlohmann::json& j, data::BindContext&, std::string& error) {
                float kg = 0;
                if (!data::detail::Read(j, kg, error)) return false;
                // Written as a negation so that NaN fails too. For 0 or -2 the error is set and
                // the body keeps its old mass.
                if (!(kg > 0)) {
                  error = "expected a positive number, found " + data::detail::Found(j);
                  return false;
                }
                static_cast<Rigidbody&>(c).SetMass(kg);
                return true;
              })
      .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::SetKinematic)
      .Property("useGravity", &Rigidbody::useGravity, &Rigidbody::SetUseGravity)
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("freezeRotation", &Rigidbody::freezeRotation);

  auto box = registry.Register<BoxCollider>();
  ColliderFields(box).Field("size", &BoxCollider::size);

  auto sphere = registry.Register<SphereCollider>();
  ColliderFields(sphere).Field("radius", &SphereCollider::radius);

  auto capsule = registry.Register<CapsuleCollider>();
  ColliderFields(capsule).Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);

  registry.Register<FixedJoint>().Property("connectedBody", &FixedJoint::connectedBody, &FixedJoint::SetConnectedBody);

  registry.Register<CharacterController>()
      .Field("radius", &CharacterController::radius)
      .Field("height", &CharacterController::height)
      .Field("center", &CharacterController::center)
      .Field("skinWidth", &CharacterController::skinWidth);
}

}  // namespace zem
