#pragma once
// Rigid bodies, colliders, a joint, a character controller, ray casts and contacts, on
// Bullet (no Bullet type appears here). Units: world units, seconds, kilograms.
// The physics world steps once per fixed step of the loop; gravity (0, -9.81, 0).
// Poses set by code reach the world before the next step and before any ray cast.
// Colliders on an object and its children (up to the nearest rigid body) form that body's
// shape; a collider with no body above it is static. Disabling a collider or deactivating
// its object takes it out of the world. Size, centre, trigger and scale changes, moves and
// reparenting by code are all picked up before the next step or query.
// A static or kinematic collider moved by code jumps there (it gains no speed from the
// jump); a dynamic body moved by code is teleported and keeps its velocity. Dynamic bodies
// are swept along each step, so a fast one stops at a thin wall instead of passing it.
// Main thread only.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"

namespace zem {

class PhysicsWorld;

class Rigidbody : public Component {
 public:
  ZEM_COMPONENT(Rigidbody);
  Rigidbody();
  ~Rigidbody() override;

  float mass() const { return mass_; }
  // A mass that is not a positive number is refused with a warning; the old one stays.
  void SetMass(float kg);
  // Kinematic: follows its transform, ignores forces and gravity. Turning it on stops the
  // body; turning it off starts it at the velocity set meanwhile (zero unless set).
  bool isKinematic() const { return kinematic_; }
  void SetKinematic(bool on);
  bool useGravity() const { return gravity_; }
  void SetUseGravity(bool on);
  // While the body is out of the world (disabled, inactive, not stepped yet) or kinematic,
  // the value set is kept and applied when it enters or turns dynamic. Non-finite values
  // are ignored with a warning.
  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(Vec3 w);
  // Drag: each step scales the speed by 1 / (1 + drag * dt); 0 = none.
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool freezeRotation = false;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Internal: the world's handle.
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 private:
  friend class PhysicsWorld;
  std::unique_ptr<Impl> impl_;
  float mass_ = 1.0f;
  bool kinematic_ = false;
  bool gravity_ = true;
  Vec3 pendingVelocity_{0}, pendingAngular_{0};
};

class Collider : public Component {
 public:
  ~Collider() override;
  Vec3 center{0, 0, 0};  // local units
  bool isTrigger = false;

  // The rigid body this collider belongs to: the nearest Rigidbody on its object or an
  // ancestor, when that one is enabled and active; else nullptr (the collider is static).
  Rigidbody* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  struct Impl;
  Impl* impl() const { return impl_.get(); }
  // Marks the shape for rebuilding. Changed size fields are noticed without it; this forces
  // a rebuild all the same.
  void MarkShapeChanged();

 protected:
  Collider();

 private:
  friend class PhysicsWorld;
  std::unique_ptr<Impl> impl_;
};

class BoxCollider : public Collider {
 public:
  ZEM_COMPONENT(BoxCollider);
  Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  ZEM_COMPONENT(SphereCollider);
  float radius = 0.5f;
};

// Capsule along the local Y axis; height includes both caps.
class CapsuleCollider : public Collider {
 public:
  ZEM_COMPONENT(CapsuleCollider);
  float radius = 0.5f;
  float height = 2.0f;
};

// A fixed joint from this object's rigid body to a connected body (or the world when none),
// holding the relative pose the two had when they were linked. The link is dropped while
// either body is out of the world and comes back with it; a connected body that is
// destroyed clears connectedBody.
class FixedJoint : public Component {
 public:
  ZEM_COMPONENT(FixedJoint);
  FixedJoint();
  ~FixedJoint() override;
  // The connected body, or nullptr (none, or its object is gone).
  Rigidbody* connectedBody() const { return connected_.Get(); }
  void SetConnectedBody(Rigidbody* body);  // nullptr clears it
  void OnEnable() override;
  void OnDisable() override;

  struct Impl;

 private:
  friend class PhysicsWorld;
  Ref<Rigidbody> connected_;
  std::unique_ptr<Impl> impl_;
};

// Collision-aware mover: a capsule (radius, height along Y, centre) that Move slides along
// what it hits. Setting the transform teleports it. The capsule stays upright whatever the
// object's rotation; sizes and centre scale with the object's scale. It has no gravity and
// nothing pushes it; dynamic bodies bounce off it. Ray casts and contact reports skip it.
class CharacterController : public Component {
 public:
  ZEM_COMPONENT(CharacterController);
  CharacterController();
  ~CharacterController() override;
  float radius = 0.5f;
  float height = 2.0f;
  Vec3 center{0, 0, 0};
  float skinWidth = 0.02f;

  // Moves by offset (world units) with collisions against every solid collider (static,
  // kinematic and dynamic; not triggers, not colliders on this object or below it),
  // stopping skinWidth short of a surface and sliding along it with the rest of the move.
  // Returns true when something was hit. Disabled or inactive: does nothing, false.
  bool Move(Vec3 offset);

  void OnEnable() override;
  void OnDisable() override;

  struct Impl;

 private:
  friend class PhysicsWorld;
  std::unique_ptr<Impl> impl_;
};

struct RaycastHit {
  Collider* collider = nullptr;
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;              // from the ray origin
  Transform* transform = nullptr;  // of the object hit (the collider's object)
};

class PhysicsWorld : public EngineSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  // The engine's physics world (made on first use).
  static PhysicsWorld& Of(Engine& engine);

  Vec3 gravity{0, -9.81f, 0};
  bool queriesHitTriggers = true;

  // Every hit along the ray up to maxDistance on the default ray-cast layers (every layer
  // but kIgnoreRaycastLayer), in the order the engine reports them (not sorted). One hit
  // per collider; a body's compound reports the child collider hit. direction need not be
  // unit length; a collider the ray starts inside is not hit; triggers are hit when
  // queriesHitTriggers. A zero or non-finite ray, or maxDistance <= 0, finds nothing;
  // maxDistance is capped at 1e5.
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance);
  // Nearest hit, or false.
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit);

  // Every query brings the world up to date with the scene first (poses, shapes, what was
  // added or removed). A caller that casts several rays in a row and changes nothing the
  // world holds between them (no collider, body or transform under one) may hold a batch
  // over them: then only the first query of the batch does it.
  //   PhysicsWorld::QueryBatch batch(world);
  //   for (...) world.RaycastAll(...);
  class QueryBatch {
   public:
    explicit QueryBatch(PhysicsWorld& world);
    ~QueryBatch();
    QueryBatch(const QueryBatch&) = delete;
    QueryBatch& operator=(const QueryBatch&) = delete;

   private:
    PhysicsWorld& world_;
  };

  // One Bullet step of dt. Contact begins found in it are delivered afterwards: when two
  // colliders start touching, every enabled component of each collider's object (and of
  // its body's object when that differs) gets OnContactBegin with the other collider and
  // that collider's object; once per pair until the two separate. Handlers may move,
  // disable or destroy anything; deliveries to what left the world are dropped.
  void OnPhysicsStep(float dt) override;
  int Order() const override { return SystemOrder::kPhysics; }

  // Internal.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zem
