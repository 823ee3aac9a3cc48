#include "engine/physics/physics_types.hpp"

#include <nlohmann/json.hpp>

#include "engine/physics/physics.hpp"

namespace zem {

namespace {

template <class T>
data::TypeBuilder<T>& ColliderFields(data::TypeBuilder<T>& t) {
  return t.Field("center", static_cast<Vec3 T::*>(&Collider::center))
      .Field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
}

// A field that goes through a setter: read into a local, then call the setter.
template <class T, class V>
data::FieldSetter Setter(void (T::*set)(V)) {
  return [set](Component& c, const nlohmann::json& j, data::BindContext&, std::string& error) {
    T* t = dynamic_cast<T*>(&c);
    if (!t) {
      error = "component is not of the registered type";
      return false;
    }
    std::remove_cvref_t<V> value{};
    if (!data::detail::Read(j, value, error)) return false;
    (t->*set)(value);
    return true;
  };
}

}  // namespace

void RegisterPhysicsTypes(data::Registry& registry) {
  registry.Register<Rigidbody>()
      .Custom("mass", "positive number",
              [](Component& c, const nlohmann::json& j, data::BindContext&, std::string& error) {
                float kg = 0;
                if (!data::detail::Read(j, kg, error)) return false;
                if (!(kg > 0)) {
                  error = "expected a positive number, found " + data::detail::Found(j);
                  return false;
                }
                static_cast<Rigidbody&>(c).SetMass(kg);
                return true;
              })
      .Custom("isKinematic", "true or false", Setter(&Rigidbody::SetKinematic))
      .Custom("useGravity", "true or false", Setter(&Rigidbody::SetUseGravity))
      .Field("drag", &Rigidbody::drag)
      .Field("angularDrag", &Rigidbody::angularDrag)
      .Field("freezeRotation", &Rigidbody::freezeRotation);

  auto box = registry.Register<BoxCollider>();
  ColliderFields(box).Field("size", &BoxCollider::size);

  auto sphere = registry.Register<SphereCollider>();
  ColliderFields(sphere).Field("radius", &SphereCollider::radius);

  auto capsule = registry.Register<CapsuleCollider>();
  ColliderFields(capsule).Field("radius", &CapsuleCollider::radius).Field("height", &CapsuleCollider::height);

  registry.Register<FixedJoint>().Custom(
      "connectedBody", "Rigidbody reference or null",
      [](Component& c, const nlohmann::json& j, data::BindContext& ctx, std::string& error) {
        Component* body = nullptr;
        if (!data::detail::ReadComponent(j, body, ctx, &data::detail::IsA<Rigidbody>, "Rigidbody", error)) return false;
        static_cast<FixedJoint&>(c).SetConnectedBody(static_cast<Rigidbody*>(body));
        return true;
      });

  registry.Register<CharacterController>()
      .Field("radius", &CharacterController::radius)
      .Field("height", &CharacterController::height)
      .Field("center", &CharacterController::center)
      .Field("skinWidth", &CharacterController::skinWidth);
}

}  // namespace zem
