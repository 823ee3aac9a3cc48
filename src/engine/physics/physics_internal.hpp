#pragma once
// The Bullet side of the physics components. Private to engine/physics: nothing outside this
// folder includes it, so no Bullet type leaks into the public header.
//
// Layout in the Bullet world:
//   - a registered Rigidbody is one btRigidBody whose shape is a btCompoundShape holding the
//     solid colliders on its object and below it (down to the next Rigidbody);
//   - a collider with no body above it, and every trigger, is a btCollisionObject of its own
//     (a trigger on a body follows the pose of its own object and reports for that body);
//   - a CharacterController is a kinematic capsule that dynamic bodies bounce off; rays and
//     contact reports skip it.
// Every collision object carries an Entry as its user pointer; every compound child shape
// carries its Collider as its user pointer.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/physics/physics.hpp"

namespace zem::phys {

enum class EntryKind : std::uint8_t { Body, Static, Trigger, Controller };

struct Entry {
  EntryKind kind = EntryKind::Static;
  Rigidbody* body = nullptr;     // the body of a compound, or the body a trigger belongs to
  Collider* collider = nullptr;  // a standalone collider
  CharacterController* controller = nullptr;
};

inline Entry* EntryOf(const btCollisionObject* o) { return o ? static_cast<Entry*>(o->getUserPointer()) : nullptr; }

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 ToVec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat ToQuat(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform Pose(Vec3 p, Quat q) { return btTransform(ToBt(q), ToBt(p)); }

// The collider a hit or contact point refers to: the object's own collider, or the compound
// child at childIndex. nullptr for controllers and stale indices.
Collider* ColliderOf(const btCollisionObject* o, int childIndex);

constexpr float kMinExtent = 1e-3f;  // smallest half extent or radius a shape is built with

inline float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline Vec3 AbsScale(Vec3 s) {
  return {std::fabs(Finite(s.x, 1)), std::fabs(Finite(s.y, 1)), std::fabs(Finite(s.z, 1))};
}

// Closest swept hit that moves into a surface, skipping triggers, controllers and whatever
// `skip` rejects.
template <class Skip>
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(const btVector3& from, const btVector3& to, Skip skip)
      : ClosestConvexResultCallback(from, to), dir((to - from).normalized()), skip(std::move(skip)) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const Entry* e = EntryOf(obj);
    if (!e || e->kind == EntryKind::Trigger) return false;
    return !skip(obj, e, -1, true);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(dir) >= -1e-4f) return m_closestHitFraction;  // sliding along or moving away
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    if (skip(r.m_hitCollisionObject, EntryOf(r.m_hitCollisionObject), child, false)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_hitCollisionObject = r.m_hitCollisionObject;
    m_hitNormalWorld = n;
    m_hitPointWorld = r.m_hitPointLocal;
    return r.m_hitFraction;
  }

  btVector3 dir;
  Skip skip;
};

// Unordered pair of colliders.
struct PairKey {
  const Collider* a;
  const Collider* b;
  PairKey(const Collider* x, const Collider* y) : a(x < y ? x : y), b(x < y ? y : x) {}
  bool operator==(const PairKey&) const = default;
};
struct PairHash {
  std::size_t operator()(const PairKey& k) const noexcept {
    auto x = reinterpret_cast<std::uintptr_t>(k.a), y = reinterpret_cast<std::uintptr_t>(k.b);
    return std::size_t(x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull + (x << 6) + (x >> 2)));
  }
};

// Broadphase pair filter: no static-static pairs, no pairs inside one body, controllers only
// meet dynamic bodies.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

}  // namespace zem::phys

namespace zem {

struct Collider::Impl {
  enum class Kind : std::uint8_t { Box, Sphere, Capsule };
  PhysicsWorld::Impl* world = nullptr;  // set while registered
  Kind kind = Kind::Box;
  bool kindKnown = false;

  std::unique_ptr<btConvexShape> shape;
  Vec4 builtParams{0};
  Vec3 builtCenter{0};
  Vec3 builtScale{1};
  bool builtTrigger = false;
  bool shapeDirty = true;

  Rigidbody* body = nullptr;  // attached body (compound child, or followed trigger)
  bool inCompound = false;
  bool placed = false;                                 // attached somewhere (compound or standalone object)
  btTransform localPose = btTransform::getIdentity();  // in the body's compound
  int childIndex = -1;
  std::unique_ptr<btCollisionObject> object;  // standalone object (static or trigger)
  phys::Entry entry;
  std::uint64_t seenVersion = 0;
  bool poseDirty = true;
};

struct Rigidbody::Impl {
  PhysicsWorld::Impl* world = nullptr;  // set while registered
  std::unique_ptr<btCompoundShape> shape;
  std::unique_ptr<btRigidBody> body;  // in the Bullet world while it exists
  phys::Entry entry;
  std::vector<Collider*> colliders;  // compound children, in order
  bool compoundDirty = true;
  std::uint64_t writtenVersion = 0;
  // Fast-motion guard: a sphere inside the body (local centre, radius) swept after each step.
  btVector3 sweepCenter{0, 0, 0};
  float sweepRadius = 0;
  btVector3 stepStart{0, 0, 0};
  // Values last pushed to Bullet.
  float appliedDrag = -1, appliedAngularDrag = -1;
  int appliedFreeze = -1;
  bool sleepWritten = false;  // pose written once after the body fell asleep
};

struct FixedJoint::Impl {
  PhysicsWorld::Impl* world = nullptr;  // set while the world knows this joint
  bool registered = false;              // enabled and active
  std::unique_ptr<btFixedConstraint> constraint;
  btRigidBody* a = nullptr;
  btRigidBody* b = nullptr;
  // Pose of this body in the connected body's frame (or the world's), taken when linked.
  bool haveFrame = false;
  btTransform frameInB = btTransform::getIdentity();
};

struct CharacterController::Impl {
  PhysicsWorld::Impl* world = nullptr;  // set while registered
  std::unique_ptr<btCapsuleShape> shape;
  float builtRadius = -1, builtHeight = -1;
  Vec3 builtOffset{0};
  std::unique_ptr<btCollisionObject> object;
  phys::Entry entry;
  std::uint64_t seenVersion = 0;
};

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  PhysicsWorld& owner;
  // Bullet's default pools hold 4,096 contact manifolds and collision algorithms each (about
  // 4 MiB, all of it touched when made); a room needs a few hundred, and past the pool Bullet
  // allocates one by one.
  static btDefaultCollisionConstructionInfo PoolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
  }
  btDefaultCollisionConfiguration config{PoolSizes()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  phys::PairFilter filter;

  std::vector<Rigidbody*> bodies;
  std::vector<Collider*> colliders;
  std::vector<CharacterController*> controllers;
  std::vector<FixedJoint*> joints;  // every joint with an Impl pointing here

  int queryBatches = 0;      // QueryBatch objects alive
  bool batchSynced = false;  // a query of the open batch has synced
  bool structureDirty = false;
  bool jointsDirty = false;
  bool aabbsStale = false;
  Vec3 appliedGravity{0, -9.81f, 0};
  float stepDt = 0.02f;
  std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;  // freed at the end of Sync

  // Contacts: pairs touching after the last step, and the deliveries of the current step.
  struct Delivery {
    Collider* a;
    Collider* b;
    Rigidbody* bodyA;
    Rigidbody* bodyB;
  };
  std::unordered_set<phys::PairKey, phys::PairHash> touching, nextTouching;
  std::unordered_map<phys::PairKey, std::size_t, phys::PairHash> stepIndex;
  struct StepPair {
    Collider* a;
    Collider* b;
    bool penetrating;  // has a point at distance <= 0
  };
  std::vector<StepPair> stepPairs;  // in the order Bullet reported them
  std::vector<Delivery> deliveries;

  // --- registration (component hooks) ---
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  void UpdateBodyMode(Rigidbody& rb, bool reinsert);
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddController(CharacterController& cc);
  void RemoveController(CharacterController& cc);
  void KnowJoint(FixedJoint& j);
  void ForgetJoint(FixedJoint& j);
  void ForgetConnected(const Rigidbody& rb);

  // --- world ---
  // Brings the Bullet world up to date with the scene: structure, shapes, joints, poses.
  void Sync();
  void Step(float dt);
  void GatherContacts();
  void DeliverContacts();
  void Ray(Vec3 origin, Vec3 direction, float maxDistance, bool all, std::vector<RaycastHit>& out);

  // --- helpers ---
  Rigidbody* BodyFor(const Collider& c) const;
  void CheckCollider(Collider& c);
  void BuildShape(Collider& c);
  void Place(Collider& c);
  void Unplace(Collider& c);
  void MakeStandalone(Collider& c);
  void RebuildStructure();
  btTransform LocalPose(const Rigidbody& rb, const Collider& c) const;
  void ApplyDamping(Rigidbody& rb);
  void WakeNear(const btCollisionObject& obj);
  void RebuildBody(Rigidbody& rb);
  void InsertBody(Rigidbody& rb);
  void TakeOutBody(Rigidbody& rb);
  void ApplyBodyProps(Rigidbody& rb);
  void DetachJointsOf(const btRigidBody* body);
  void RebuildJoints();
  void SyncPoses();
  void GuardFastMotion(Rigidbody& rb);
  void WriteBack();
  void Scrub(const Collider* c);
  void Scrub(const Rigidbody* rb);
  void UpdateControllerShape(CharacterController& cc);
  bool MoveController(CharacterController& cc, Vec3 offset);
};

}  // namespace zem
