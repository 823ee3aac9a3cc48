/*
 * Mirrors the scene's physics components into a Bullet world and copies the simulated poses back.
 * The component hooks mostly set dirty flags on the per-component Impl structs; Sync then turns
 * those flags into shapes, bodies, standalone objects, joints and poses, in that order, because
 * each stage relies on the one before. Step runs Sync, simulates, pulls back bodies that moved too
 * far, writes transforms and finally handles contacts. Transform version numbers tell moves made
 * by code from moves made by the simulation. Bullet holds raw pointers to shapes owned here, so a
 * replaced shape stays alive until the end of Sync.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {
namespace phys {

// For a compound the child shape's user pointer names the collider; BuildShape sets it. The index
// comes from a hit or contact report and may be -1 or out of date, so it is checked against the
// current child count.
Collider* ColliderOf(const btCollisionObject* o, int childIndex) {
  const Entry* e = EntryOf(o);
  if (!e) return nullptr;
  switch (e->kind) {
    case EntryKind::Static:
    case EntryKind::Trigger:
      return e->collider;
    case EntryKind::Controller:
      return nullptr;
    case EntryKind::Body: {
      const btCollisionShape* shape = o->getCollisionShape();
      if (!shape || !shape->isCompound()) return nullptr;
      auto* compound = static_cast<const btCompoundShape*>(shape);
      if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) return nullptr;
      return static_cast<Collider*>(compound->getChildShape(childIndex)->getUserPointer());
    }
  }
  return nullptr;
}

namespace {
// A trigger counts as static only while it belongs to no body. One that follows a body has to keep
// its pairs with static colliders, or it would not report walls and floors.
bool IsStaticEntry(const Entry& e) { return e.kind == EntryKind::Static || (e.kind == EntryKind::Trigger && !e.body); }
}  // namespace

// Bullet asks this when a pair of bounds starts to overlap, and the answer holds while the pair
// lives. A body that changes between kinematic and dynamic therefore has to leave and re-enter the
// world for its controller pairs to be judged again.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const Entry* a = EntryOf(static_cast<btCollisionObject*>(p0->m_clientObject));
  const Entry* b = EntryOf(static_cast<btCollisionObject*>(p1->m_clientObject));
  if (!a || !b) return true;
  if (IsStaticEntry(*a) && IsStaticEntry(*b)) return false;
  // Covers a body's compound against its own triggers, and two triggers of one body.
  if (a->body && a->body == b->body) return false;
  if (a->kind == EntryKind::Controller || b->kind == EntryKind::Controller) {
    const Entry& other = a->kind == EntryKind::Controller ? *b : *a;
    return other.kind == EntryKind::Body && other.body && !other.body->isKinematic();
  }
  return true;
}

}  // namespace phys

namespace {

using phys::AbsScale;
using phys::Entry;
using phys::EntryKind;
using phys::Finite;
using phys::kMinExtent;
using phys::Pose;
using phys::SweepCallback;
using phys::ToBt;
using phys::ToVec;

// Packs the size fields into one vector so that CheckCollider can spot a change with a single
// comparison. The kind must match the real class, since the casts are unchecked; unused slots stay
// 0.
Vec4 Params(const Collider& c, Collider::Impl::Kind kind) {
  switch (kind) {
    case Collider::Impl::Kind::Box:
      return Vec4(static_cast<const BoxCollider&>(c).size, 0);
    case Collider::Impl::Kind::Sphere:
      return Vec4(static_cast<const SphereCollider&>(c).radius, 0, 0, 0);
    case Collider::Impl::Kind::Capsule: {
      auto& cap = static_cast<const CapsuleCollider&>(c);
      return Vec4(cap.radius, cap.height, 0, 0);
    }
  }
  return Vec4(0);
}

// q and -q are the same rotation, hence the absolute value of the dot product. That dot is the
// cosine of half the angle between the two, so with eps 1e-5 a turn below about half a degree
// counts as no change.
bool Near(const btTransform& a, const btTransform& b) {
  const float eps = 1e-5f;
  if ((a.getOrigin() - b.getOrigin()).length2() > eps * eps) return false;
  btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) < eps;
}

// Radius of the largest sphere centred at the shape's origin that lies inside it.
float InscribedRadius(const btConvexShape& s) {
  switch (s.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      btVector3 h = static_cast<const btBoxShape&>(s).getHalfExtentsWithMargin();
      // The thinnest side decides: half extents (0.5, 0.1, 2) give 0.1.
      return std::min({h.x(), h.y(), h.z()});
    }
    case SPHERE_SHAPE_PROXYTYPE:
      return static_cast<const btSphereShape&>(s).getRadius();
    case CAPSULE_SHAPE_PROXYTYPE:
      return static_cast<const btCapsuleShape&>(s).getRadius();
    default:
      // A radius of 0 makes GuardFastMotion leave the body alone.
      return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Engine& engine) { return engine.System<PhysicsWorld>(); }

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance) {
  std::vector<RaycastHit> hits;
  impl_->Ray(origin, direction, maxDistance, true, hits);
  return hits;
}

// When nothing is found, hit keeps whatever the caller had in it.
bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, RaycastHit& hit) {
  std::vector<RaycastHit> hits;
  impl_->Ray(origin, direction, maxDistance, false, hits);
  if (hits.empty()) return false;
  hit = hits.front();
  return true;
}

PhysicsWorld::QueryBatch::QueryBatch(PhysicsWorld& world) : world_(world) { ++world_.impl_->queryBatches; }

PhysicsWorld::QueryBatch::~QueryBatch() {
  // Batches may nest. Only the end of the outermost one clears the flag, so the next batch starts
  // with a fresh sync.
  if (--world_.impl_->queryBatches == 0) world_.impl_->batchSynced = false;
}

void PhysicsWorld::OnPhysicsStep(float dt) { impl_->Step(dt); }

// ---------------------------------------------------------------------------------------
// World set-up

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
  world.setGravity(ToBt(owner.gravity));
  appliedGravity = owner.gravity;
  // With this callback set, Bullet no longer tests collision groups and masks for pairs;
  // PairFilter alone decides. That is why objects can be added with the default group and a mask
  // of everything.
  world.getPairCache()->setOverlapFilterCallback(&filter);
  // Sleeping and static objects keep their bounds; moves by code refresh them one by one.
  world.setForceUpdateAllAabbs(false);
}

// Runs while the Bullet world member is still alive. Constraints go first because they refer to
// bodies. The components may outlive this world, so each one is left with no Bullet object and a
// null world pointer.
PhysicsWorld::Impl::~Impl() {
  for (FixedJoint* j : joints) {
    auto& ji = *j->impl_;
    if (ji.constraint) world.removeConstraint(ji.constraint.get());
    ji.constraint.reset();
    ji.a = ji.b = nullptr;
    ji.world = nullptr;
  }
  for (CharacterController* cc : controllers) {
    auto& ki = *cc->impl_;
    if (ki.object) world.removeCollisionObject(ki.object.get());
    ki.object.reset();
    ki.world = nullptr;
  }
  for (Collider* c : colliders) {
    auto& ci = *c->impl_;
    if (ci.object) world.removeCollisionObject(ci.object.get());
    ci.object.reset();
    ci.placed = ci.inCompound = false;
    ci.body = nullptr;
    ci.world = nullptr;
  }
  for (Rigidbody* rb : bodies) {
    auto& ri = *rb->impl_;
    if (ri.body && ri.body->isInWorld()) world.removeRigidBody(ri.body.get());
    ri.body.reset();
    ri.shape.reset();
    ri.colliders.clear();
    ri.world = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Registration

void PhysicsWorld::Impl::AddBody(Rigidbody& rb) {
  // No Bullet body is made here. The dirty compound makes the next Sync call RebuildBody, and the
  // dirty structure lets colliders already on or below the object move over to this body.
  auto& ri = *rb.impl_;
  if (ri.world) return;
  ri.world = this;
  ri.compoundDirty = true;
  bodies.push_back(&rb);
  structureDirty = true;
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody& rb) {
  auto& ri = *rb.impl_;
  if (ri.world != this) return;
  Scrub(&rb);
  // Clearing placed makes RebuildStructure find these colliders a new home, either another body or
  // a static object of their own.
  for (Collider* c : ri.colliders) {
    auto& ci = *c->impl_;
    ci.placed = ci.inCompound = false;
    ci.body = nullptr;
  }
  ri.colliders.clear();
  // Triggers that followed this body become static until the next sync places them again.
  for (Collider* c : colliders) {
    auto& ci = *c->impl_;
    if (ci.body == &rb) {
      ci.body = nullptr;
      ci.entry.body = nullptr;
    }
  }
  // Needs ri.body to exist still: it drops the constraints that point at the body and saves its
  // velocity in the component, from where InsertBody restores it.
  if (ri.body) TakeOutBody(rb);
  ri.body.reset();
  ri.shape.reset();
  ri.world = nullptr;
  bodies.erase(std::remove(bodies.begin(), bodies.end(), &rb), bodies.end());
  structureDirty = true;
}

// Reinserting makes Bullet form the body's pairs afresh under the new mode. The other branch
// changes mass, gravity and damping in place, and wakes a dynamic body because a sleeping one
// would not react to them.
void PhysicsWorld::Impl::UpdateBodyMode(Rigidbody& rb, bool reinsert) {
  auto& ri = *rb.impl_;
  if (ri.world != this || !ri.body) return;  // applied when the body enters
  if (reinsert) {
    TakeOutBody(rb);
    InsertBody(rb);
  } else {
    ApplyBodyProps(rb);
    if (!rb.isKinematic()) ri.body->activate(true);
  }
}

void PhysicsWorld::Impl::AddCollider(Collider& c) {
  auto& ci = *c.impl_;
  if (ci.world) return;
  // The kind is found once, since a component's class cannot change. Params and BuildShape rely on
  // it for their casts.
  if (!ci.kindKnown) {
    if (dynamic_cast<SphereCollider*>(&c))
      ci.kind = Collider::Impl::Kind::Sphere;
    else if (dynamic_cast<CapsuleCollider*>(&c))
      ci.kind = Collider::Impl::Kind::Capsule;
    else
      ci.kind = Collider::Impl::Kind::Box;
    ci.kindKnown = true;
  }
  ci.world = this;
  ci.shapeDirty = true;
  ci.poseDirty = true;
  colliders.push_back(&c);
  structureDirty = true;
}

void PhysicsWorld::Impl::RemoveCollider(Collider& c) {
  auto& ci = *c.impl_;
  if (ci.world != this) return;
  Scrub(&c);
  // Forgetting the pairs lets the collider report a new contact begin if it returns, and keeps a
  // later collider at the same address from being taken for one that already touches.
  std::erase_if(touching, [&](const phys::PairKey& k) { return k.a == &c || k.b == &c; });
  // Has to be read before Unplace, which clears both fields.
  Rigidbody* rb = ci.inCompound ? ci.body : nullptr;
  Unplace(c);
  // Done at once rather than at the next Sync: the compound holds a raw pointer to this collider's
  // shape, which may be destroyed together with the component.
  if (rb && rb->impl_->world == this) RebuildBody(*rb);  // the compound must not keep this shape
  colliders.erase(std::remove(colliders.begin(), colliders.end(), &c), colliders.end());
  ci.world = nullptr;
}

void PhysicsWorld::Impl::AddController(CharacterController& cc) {
  auto& ki = *cc.impl_;
  if (ki.world) return;
  ki.world = this;
  ki.seenVersion = 0;
  controllers.push_back(&cc);
  UpdateControllerShape(cc);
}

void PhysicsWorld::Impl::RemoveController(CharacterController& cc) {
  auto& ki = *cc.impl_;
  if (ki.world != this) return;
  if (ki.object) {
    // WakeNear reads the object's bounds from its broadphase proxy, which is gone after the
    // removal.
    WakeNear(*ki.object);
    world.removeCollisionObject(ki.object.get());
  }
  ki.object.reset();
  ki.world = nullptr;
  controllers.erase(std::remove(controllers.begin(), controllers.end(), &cc), controllers.end());
}

// A joint is listed once, whether enabled or not; registered tells RebuildJoints whether it may
// link. The list has to include unlinked joints so that ForgetConnected reaches them too.
void PhysicsWorld::Impl::KnowJoint(FixedJoint& j) {
  if (!j.impl_) j.impl_ = std::make_unique<FixedJoint::Impl>();
  auto& ji = *j.impl_;
  if (ji.world == this) return;
  ji.world = this;
  joints.push_back(&j);
}

void PhysicsWorld::Impl::ForgetJoint(FixedJoint& j) {
  if (!j.impl_ || j.impl_->world != this) return;
  auto& ji = *j.impl_;
  if (ji.constraint) world.removeConstraint(ji.constraint.get());
  ji.constraint.reset();
  ji.a = ji.b = nullptr;
  ji.world = nullptr;
  joints.erase(std::remove(joints.begin(), joints.end(), &j), joints.end());
}

void PhysicsWorld::Impl::ForgetConnected(const Rigidbody& rb) {
  for (FixedJoint* j : joints)
    if (j->connected_.Is(&rb)) j->SetConnectedBody(nullptr);
}

// ---------------------------------------------------------------------------------------
// Structure: which collider sits where

Rigidbody* PhysicsWorld::Impl::BodyFor(const Collider& c) const {
  // The first Rigidbody met on the way up ends the search. If it is not registered the collider
  // becomes static; it does not pass on to a body further up.
  for (const Object* o = &c.object(); o; o = o->parent())
    if (Rigidbody* rb = o->GetComponent<Rigidbody>()) return rb->impl_->world == this ? rb : nullptr;
  return nullptr;
}

// Only sets flags; Sync acts on them afterwards. Size, centre and trigger are plain public fields
// without setters, so they are compared with the values last built.
void PhysicsWorld::Impl::CheckCollider(Collider& c) {
  auto& ci = *c.impl_;
  const Transform& t = c.transform();
  if (t.worldVersion() != ci.seenVersion) {
    ci.seenVersion = t.worldVersion();
    ci.poseDirty = true;
    if (AbsScale(t.lossyScale()) != ci.builtScale) ci.shapeDirty = true;
    // Reparenting shows up as a move too: the collider may now belong to another body.
    if (ci.placed && BodyFor(c) != ci.body) structureDirty = true;
  }
  if (Params(c, ci.kind) != ci.builtParams || c.center != ci.builtCenter) ci.shapeDirty = true;
  // A trigger change is a matter of structure, not shape: the collider moves between the body's
  // compound and an object of its own.
  if (ci.placed && c.isTrigger != ci.builtTrigger) structureDirty = true;
  if (ci.shapeDirty && ci.inCompound && ci.body) ci.body->impl_->compoundDirty = true;
}

// Scale is baked into the shape, because Bullet poses carry only position and rotation. Non-finite
// sizes fall back to the component's defaults, negative ones lose their sign, and zero becomes
// kMinExtent.
void PhysicsWorld::Impl::BuildShape(Collider& c) {
  auto& ci = *c.impl_;
  Vec3 s = AbsScale(c.transform().lossyScale());
  Vec4 p = Params(c, ci.kind);
  std::unique_ptr<btConvexShape> shape;
  switch (ci.kind) {
    case Collider::Impl::Kind::Box: {
      Vec3 half = glm::max(glm::abs(Vec3(Finite(p.x, 1), Finite(p.y, 1), Finite(p.z, 1))) * s * 0.5f, Vec3(kMinExtent));
      shape = std::make_unique<btBoxShape>(ToBt(half));
      break;
    }
    case Collider::Impl::Kind::Sphere: {
      // A sphere cannot stretch, so the largest axis wins: radius 0.5 at scale (1, 3, 2) gives
      // 1.5.
      float r = std::max(std::fabs(Finite(p.x, 0.5f)) * std::max({s.x, s.y, s.z}), kMinExtent);
      shape = std::make_unique<btSphereShape>(r);
      break;
    }
    case Collider::Impl::Kind::Capsule: {
      float r = std::max(std::fabs(Finite(p.x, 0.5f)) * std::max(s.x, s.z), kMinExtent);
      // Bullet's capsule height leaves out the caps, hence h - 2 * r below. Radius 0.5 and height
      // 2 at scale (2, 1, 1) give r = 1 and h = 2, so the straight part is 0 and the shape is a
      // ball. The lower bound keeps that part from going negative.
      float h = std::max(std::fabs(Finite(p.y, 2.0f)) * s.y, 2 * r);
      shape = std::make_unique<btCapsuleShape>(r, h - 2 * r);
      break;
    }
  }
  shape->setUserPointer(&c);
  // The compound or object still in Bullet points at the old shape until it is rebuilt, so it is
  // set aside instead of freed.
  if (ci.shape) retiredShapes.push_back(std::move(ci.shape));
  ci.shape = std::move(shape);
  ci.builtParams = p;
  ci.builtCenter = c.center;
  ci.builtScale = s;
  ci.shapeDirty = false;
}

// The caller sets ci.body and ci.inCompound first, as RebuildStructure does; they choose between
// joining the compound and getting a separate object.
void PhysicsWorld::Impl::Place(Collider& c) {
  auto& ci = *c.impl_;
  ci.builtTrigger = c.isTrigger;
  ci.placed = true;
  ci.poseDirty = true;
  if (ci.inCompound) {
    ci.body->impl_->colliders.push_back(&c);
    ci.body->impl_->compoundDirty = true;
  } else {
    MakeStandalone(c);
  }
}

// Undoes Place and can be called on a collider that was not placed. The body's compound still
// points at the shape afterwards, so it has to be rebuilt before that shape is freed.
void PhysicsWorld::Impl::Unplace(Collider& c) {
  auto& ci = *c.impl_;
  if (ci.placed && ci.inCompound && ci.body) {
    auto& list = ci.body->impl_->colliders;
    list.erase(std::remove(list.begin(), list.end(), &c), list.end());
    ci.body->impl_->compoundDirty = true;
  }
  if (ci.object) {
    // Wakes what rested on the object while its bounds can still be read; sleeping bodies would
    // otherwise hang in the air.
    WakeNear(*ci.object);
    world.removeCollisionObject(ci.object.get());
    ci.object.reset();
  }
  ci.placed = ci.inCompound = false;
  ci.body = nullptr;
  ci.entry.body = nullptr;
}

void PhysicsWorld::Impl::MakeStandalone(Collider& c) {
  auto& ci = *c.impl_;
  if (!ci.shape || ci.shapeDirty) BuildShape(c);
  // The old object has to leave the world before the assignment further down destroys it.
  if (ci.object) {
    WakeNear(*ci.object);
    world.removeCollisionObject(ci.object.get());
  }
  ci.entry.kind = c.isTrigger ? EntryKind::Trigger : EntryKind::Static;
  ci.entry.body = ci.body;
  ci.entry.collider = &c;
  auto obj = std::make_unique<btCollisionObject>();
  obj->setCollisionShape(ci.shape.get());
  obj->setUserPointer(&ci.entry);
  const Transform& t = c.transform();
  // The shape is centred on its own origin, so the collider's centre goes into the pose.
  obj->setWorldTransform(Pose(t.TransformPoint(c.center), t.rotation()));
  int flags = 0;
  if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  // A trigger on a body moves with it: kinematic and awake, so it meets static colliders.
  flags |= ci.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  obj->setCollisionFlags(flags);
  world.addCollisionObject(obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  obj->forceActivationState(ci.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  ci.object = std::move(obj);
  ci.seenVersion = t.worldVersion();
  ci.poseDirty = false;
  // Runs after the object is added, since WakeNear needs the new proxy. Bodies around the old
  // place were woken above, before the removal.
  WakeNear(*ci.object);
}

void PhysicsWorld::Impl::RebuildStructure() {
  for (Collider* c : colliders) {
    auto& ci = *c->impl_;
    Rigidbody* rb = BodyFor(*c);
    bool compound = rb && !c->isTrigger;
    // Colliders whose place still fits are skipped and keep their Bullet object and contacts.
    // Setting isTrigger on a body's box, for example, turns compound from true to false: the box
    // leaves the compound and gets a kinematic object that follows the body.
    if (ci.placed && ci.body == rb && ci.inCompound == compound && ci.builtTrigger == c->isTrigger) continue;
    Unplace(*c);
    ci.body = rb;
    ci.inCompound = compound;
    Place(*c);
  }
}

// ---------------------------------------------------------------------------------------
// Bodies

btTransform PhysicsWorld::Impl::LocalPose(const Rigidbody& rb, const Collider& c) const {
  const Transform& ct = c.transform();
  // On the body's own object there is no relative rotation, only the scaled centre: centre (0.5,
  // 0, 0) at scale (2, 1, 1) sits at (1, 0, 0).
  if (&c.object() == &rb.object()) return btTransform(btQuaternion::getIdentity(), ToBt(ct.lossyScale() * c.center));
  const Transform& bt = rb.transform();
  Quat inv = glm::inverse(bt.rotation());
  // The body's pose has no scale, so the offset stays in world units and only the rotation is
  // undone.
  Vec3 p = inv * (ct.TransformPoint(c.center) - bt.position());
  return Pose(p, glm::normalize(inv * ct.rotation()));
}

// Makes a new compound from ri.colliders, and the Bullet body itself on the first call, then
// inserts it. A body without colliders gets an empty compound and still moves.
void PhysicsWorld::Impl::RebuildBody(Rigidbody& rb) {
  auto& ri = *rb.impl_;
  // Bullet's pairs and contacts refer to the old children, so the body leaves the world during the
  // swap. Its velocity survives in the pending fields.
  if (ri.body && ri.body->isInWorld()) TakeOutBody(rb);
  auto compound = std::make_unique<btCompoundShape>(true, std::max<int>(1, int(ri.colliders.size())));
  ri.sweepRadius = 0;
  ri.sweepCenter = btVector3(0, 0, 0);
  for (std::size_t i = 0; i < ri.colliders.size(); ++i) {
    Collider& c = *ri.colliders[i];
    auto& ci = *c.impl_;
    if (!ci.shape || ci.shapeDirty) BuildShape(c);
    ci.localPose = LocalPose(rb, c);
    ci.childIndex = int(i);
    ci.poseDirty = false;
    ci.seenVersion = c.transform().worldVersion();
    compound->addChildShape(ci.localPose, ci.shape.get());
    float r = InscribedRadius(*ci.shape);
    // Keeps the roomiest child, the first one on a tie; the sweep in GuardFastMotion uses that
    // single sphere for the whole body.
    if (r > ri.sweepRadius) {
      ri.sweepRadius = r;
      ri.sweepCenter = ci.localPose.getOrigin();
    }
  }
  // The smaller sphere keeps clear of a surface the body merely rests on: a ball of radius 0.5
  // sweeps with 0.45.
  ri.sweepRadius *= 0.9f;
  if (!ri.body) {
    // No motion state is given; SyncPoses and WriteBack carry the poses instead.
    btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, nullptr, compound.get());
    ri.body = std::make_unique<btRigidBody>(info);
    ri.body->setUserPointer(&ri.entry);
    const Transform& t = rb.transform();
    btTransform pose = Pose(t.position(), t.rotation());
    ri.body->setWorldTransform(pose);
    ri.body->setInterpolationWorldTransform(pose);
    ri.writtenVersion = t.worldVersion();
    ri.appliedDrag = ri.appliedAngularDrag = -1;
    // Freeze is compared as 0 or 1, so -1 cannot match and ApplyDamping is sure to push its values
    // to a new body.
    ri.appliedFreeze = -1;
  } else {
    ri.body->setCollisionShape(compound.get());
  }
  if (ri.shape) retiredShapes.push_back(std::move(ri.shape));
  ri.shape = std::move(compound);
  ri.compoundDirty = false;
  InsertBody(rb);
}

void PhysicsWorld::Impl::ApplyBodyProps(Rigidbody& rb) {
  auto& ri = *rb.impl_;
  btRigidBody& b = *ri.body;
  int flags = b.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  if (rb.kinematic_) {
    b.setMassProps(0, btVector3(0, 0, 0));
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  } else {
    btVector3 inertia(0, 0, 0);
    // Without shapes there is nothing to compute inertia from, and Bullet reads zero inertia as a
    // body that cannot turn. A tenth of the mass per axis stands in for it.
    if (ri.shape && ri.shape->getNumChildShapes() > 0)
      ri.shape->calculateLocalInertia(rb.mass_, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.1f * rb.mass_);
    b.setMassProps(rb.mass_, inertia);
  }
  b.setCollisionFlags(flags);  // after setMassProps, which marks massless bodies static
  b.updateInertiaTensor();
  // Without this flag, adding the body to the world would overwrite its gravity with the world's,
  // and useGravity = false would be lost.
  b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // Bullet turns this acceleration into a force using the current mass, so it comes after
  // setMassProps.
  b.setGravity(rb.gravity_ && !rb.kinematic_ ? ToBt(owner.gravity) : btVector3(0, 0, 0));
  ApplyDamping(rb);
}

void PhysicsWorld::Impl::ApplyDamping(Rigidbody& rb) {
  auto& ri = *rb.impl_;
  int freeze = rb.freezeRotation ? 1 : 0;
  if (rb.drag == ri.appliedDrag && rb.angularDrag == ri.appliedAngularDrag && freeze == ri.appliedFreeze) return;
  // Drag d slows a body by 1 / (1 + d * dt) per step; Bullet damps by (1 - c)^dt.
  auto toBullet = [dt = stepDt](float d) {
    if (!(d > 0) || !std::isfinite(d)) return 0.0f;
    // With drag 1 and dt 0.02 a step keeps 1 / 1.02 = 0.9804 of the speed. The value handed to
    // Bullet is 1 - 0.9804^50, about 0.628, and Bullet's (1 - 0.628)^0.02 gives 0.9804 again.
    float perStep = 1.0f / (1.0f + d * dt);
    return std::clamp(1.0f - std::pow(perStep, 1.0f / dt), 0.0f, 1.0f);
  };
  ri.body->setDamping(toBullet(rb.drag), toBullet(rb.angularDrag));
  ri.body->setAngularFactor(freeze ? 0.0f : 1.0f);
  if (freeze) ri.body->setAngularVelocity(btVector3(0, 0, 0));
  ri.appliedDrag = rb.drag;
  ri.appliedAngularDrag = rb.angularDrag;
  ri.appliedFreeze = freeze;
}

void PhysicsWorld::Impl::InsertBody(Rigidbody& rb) {
  auto& ri = *rb.impl_;
  btRigidBody& b = *ri.body;
  // Mass and the kinematic flag must be set before addRigidBody, which sorts bodies by them.
  ApplyBodyProps(rb);
  if (rb.kinematic_) {
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    b.setLinearVelocity(ToBt(rb.pendingVelocity_));
    b.setAngularVelocity(rb.freezeRotation ? btVector3(0, 0, 0) : ToBt(rb.pendingAngular_));
  }
  b.setInterpolationWorldTransform(b.getWorldTransform());
  world.addRigidBody(&b, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  if (rb.kinematic_) {
    // A kinematic body is kept awake because Bullet skips a pair when both sides are asleep.
    b.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    b.forceActivationState(ACTIVE_TAG);
    b.setDeactivationTime(0);
  }
  ri.sleepWritten = false;
  jointsDirty = true;
}

void PhysicsWorld::Impl::TakeOutBody(Rigidbody& rb) {
  auto& ri = *rb.impl_;
  btRigidBody& b = *ri.body;
  if (!b.isInWorld()) return;
  DetachJointsOf(&b);
  // Asks Bullet's flag, which still shows the mode the body ran in even if kinematic_ has just
  // changed. For a kinematic body the pending values are left alone, so a velocity set meanwhile
  // is kept.
  if (!b.isKinematicObject()) {
    rb.pendingVelocity_ = ToVec(b.getLinearVelocity());
    rb.pendingAngular_ = ToVec(b.getAngularVelocity());
  }
  WakeNear(b);
  world.removeRigidBody(&b);
}

// Wakes sleeping dynamic bodies whose bounds come within 0.05 of the object's bounds on every
// axis. An object without a proxy wakes nothing, so callers must use this while it is in the
// world.
void PhysicsWorld::Impl::WakeNear(const btCollisionObject& obj) {
  const btBroadphaseProxy* p = obj.getBroadphaseHandle();
  if (!p) return;
  const btVector3 pad(0.05f, 0.05f, 0.05f);
  btVector3 lo = p->m_aabbMin - pad, hi = p->m_aabbMax + pad;
  for (Rigidbody* rb : bodies) {
    btRigidBody* b = rb->impl_->body.get();
    if (!b || b == &obj || b->isActive() || b->isStaticOrKinematicObject()) continue;
    const btBroadphaseProxy* q = b->getBroadphaseHandle();
    if (q && TestAabbAgainstAabb2(lo, hi, q->m_aabbMin, q->m_aabbMax)) b->activate(true);
  }
}

// ---------------------------------------------------------------------------------------
// Joints

void PhysicsWorld::Impl::DetachJointsOf(const btRigidBody* body) {
  for (FixedJoint* j : joints) {
    auto& ji = *j->impl_;
    if (!ji.constraint || (ji.a != body && ji.b != body)) continue;
    world.removeConstraint(ji.constraint.get());
    ji.constraint.reset();
    ji.a = ji.b = nullptr;
    // The joint itself and its frameInB stay, so RebuildJoints can link it again with the same
    // relative pose.
    jointsDirty = true;
  }
}

void PhysicsWorld::Impl::RebuildJoints() {
  jointsDirty = false;
  auto live = [this](Rigidbody* rb) -> btRigidBody* {
    if (!rb || rb->impl_->world != this || !rb->impl_->body || !rb->impl_->body->isInWorld()) return nullptr;
    return rb->impl_->body.get();
  };
  for (FixedJoint* j : joints) {
    auto& ji = *j->impl_;
    btRigidBody* a = ji.registered ? live(j->object().GetComponent<Rigidbody>()) : nullptr;
    // A connected body whose object is gone (even one that never became active, so never
    // told the world) reads as none through its Ref.
    Rigidbody* connected = j->connected_.Peek();
    btRigidBody* b = live(connected);
    // A connected body that is out of the world means no link for now. Only a joint with no
    // connected body at all is fixed to the world.
    bool ok = a && (!connected || b);
    // Two bodies that nothing moves need no constraint.
    if (ok && a->isStaticOrKinematicObject() && (!b || b->isStaticOrKinematicObject())) ok = false;
    // An unchanged link keeps its constraint object.
    if (ji.constraint && ok && ji.a == a && ji.b == b) continue;
    if (ji.constraint) world.removeConstraint(ji.constraint.get());
    ji.constraint.reset();
    ji.a = ji.b = nullptr;
    if (!ok) continue;
    btRigidBody& other = b ? *b : btTypedConstraint::getFixedBody();
    // Taken at the first link only. With this body at x = 3 and the other at x = 1, both
    // unrotated, the frame's origin is x = 2, and a later relink pulls them back to that offset
    // wherever they are by then.
    if (!ji.haveFrame) {
      ji.frameInB = other.getWorldTransform().inverse() * a->getWorldTransform();
      ji.haveFrame = true;
    }
    ji.constraint = std::make_unique<btFixedConstraint>(*a, other, btTransform::getIdentity(), ji.frameInB);
    // The true switches off collisions between the two linked bodies.
    world.addConstraint(ji.constraint.get(), true);
    ji.a = a;
    ji.b = b;
  }
}

// ---------------------------------------------------------------------------------------
// Sync and step

void PhysicsWorld::Impl::Sync() {
  for (Collider* c : colliders) CheckCollider(*c);
  if (structureDirty) {
    structureDirty = false;
    RebuildStructure();
  }
  // Shapes already built by MakeStandalone during the restructuring are no longer dirty here.
  // Compound members only mark their body, so several changed colliders cost it one rebuild.
  for (Collider* c : colliders) {
    auto& ci = *c->impl_;
    if (!ci.shapeDirty) continue;
    BuildShape(*c);
    if (ci.inCompound) {
      if (ci.body) ci.body->impl_->compoundDirty = true;
    } else if (ci.placed) {
      MakeStandalone(*c);
    }
  }
  for (Rigidbody* rb : bodies)
    if (rb->impl_->compoundDirty) RebuildBody(*rb);

  if (owner.gravity != appliedGravity && Finite(owner.gravity)) {
    appliedGravity = owner.gravity;
    world.setGravity(ToBt(appliedGravity));
    // Bodies opt out of world gravity in ApplyBodyProps, so each one has to be told. Sleeping ones
    // are woken, as they would not feel the change. Every ri.body exists by now, thanks to the
    // loop above.
    for (Rigidbody* rb : bodies)
      if (rb->gravity_ && !rb->kinematic_) {
        rb->impl_->body->setGravity(ToBt(appliedGravity));
        rb->impl_->body->activate(true);
      }
  }
  for (Rigidbody* rb : bodies) ApplyDamping(*rb);
  SyncPoses();
  if (jointsDirty) RebuildJoints();  // after the poses: a new link keeps the poses code set
  // The last step moved bodies after Bullet computed their bounds. They are refreshed here, before
  // a query or the next step uses them.
  if (aabbsStale) {
    world.updateAabbs();
    aabbsStale = false;
  }
  // By now each compound and object has been given its new shape, so nothing in the Bullet world
  // points at the old ones.
  retiredShapes.clear();
}

void PhysicsWorld::Impl::SyncPoses() {
  for (Collider* c : colliders) {
    auto& ci = *c->impl_;
    if (!ci.poseDirty) continue;
    ci.poseDirty = false;
    const Transform& t = c->transform();
    // A compound child on the body's own object needs nothing here: its local pose depends only on
    // centre and scale, and a change of either rebuilds the shape.
    if (ci.object) {
      ci.object->setWorldTransform(Pose(t.TransformPoint(c->center), t.rotation()));
      world.updateSingleAabb(ci.object.get());
      WakeNear(*ci.object);
    } else if (ci.inCompound && ci.body && &c->object() != &ci.body->object()) {
      auto& ri = *ci.body->impl_;
      btTransform lp = LocalPose(*ci.body, *c);
      // When the whole body moves, a child's world version can change while its local pose does
      // not, apart from rounding. Near filters that out and leaves the compound untouched.
      if (Near(lp, ci.localPose) || ci.childIndex < 0 || ci.childIndex >= ri.shape->getNumChildShapes()) continue;
      ci.localPose = lp;
      ri.shape->updateChildTransform(ci.childIndex, lp, true);
      if (ri.body->isInWorld()) world.updateSingleAabb(ri.body.get());
    }
  }
  for (Rigidbody* rb : bodies) {
    auto& ri = *rb->impl_;
    const Transform& t = rb->transform();
    // WriteBack records the version it causes, so a difference here means that something else
    // moved the object.
    if (t.worldVersion() == ri.writtenVersion) continue;
    // Moved by code: teleport (no velocity from the jump).
    ri.writtenVersion = t.worldVersion();
    btTransform pose = Pose(t.position(), t.rotation());
    ri.body->setWorldTransform(pose);
    // Bullet derives a kinematic body's velocity from the gap between these two poses; making them
    // equal keeps the jump from becoming speed.
    ri.body->setInterpolationWorldTransform(pose);
    if (!ri.body->isStaticOrKinematicObject()) ri.body->activate(true);
    ri.sleepWritten = false;
    world.updateSingleAabb(ri.body.get());
    WakeNear(*ri.body);
  }
  for (CharacterController* cc : controllers) {
    UpdateControllerShape(*cc);
  }
}

void PhysicsWorld::Impl::Step(float dt) {
  // Written as a negation so that a NaN dt is refused as well.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // Set before Sync, because ApplyDamping converts drag with it.
  stepDt = dt;
  Sync();
  for (Rigidbody* rb : bodies) {
    auto& ri = *rb->impl_;
    // Read after Sync, so a teleport by code is not taken for fast motion.
    ri.stepStart = ri.body->getWorldTransform() * ri.sweepCenter;
  }
  // With 0 substeps Bullet takes one step of exactly dt instead of collecting time into fixed
  // steps of its own.
  world.stepSimulation(dt, 0);
  // Comes before WriteBack, so that transforms receive the corrected pose.
  for (Rigidbody* rb : bodies) GuardFastMotion(*rb);
  WriteBack();
  aabbsStale = true;
  GatherContacts();
  // Comes last because handlers may add, remove or destroy components, which would upset the loops
  // over bodies above.
  DeliverContacts();
}

void PhysicsWorld::Impl::GuardFastMotion(Rigidbody& rb) {
  // Bullet's own swept test skips compound shapes, so every body gets this one: a sphere
  // inside the body is swept along the step, and the body stops where it first meets a
  // solid; the next step's contacts then push it out and stop it.
  auto& ri = *rb.impl_;
  btRigidBody& b = *ri.body;
  if (b.isStaticOrKinematicObject() || !b.isActive() || ri.sweepRadius <= 0) return;
  btVector3 end = b.getWorldTransform() * ri.sweepCenter;
  btVector3 delta = end - ri.stepStart;
  // Slow bodies skip the sweep. With a sweep radius of 0.45 the limit is 0.225 units per step, or
  // 11.25 units per second at dt 0.02.
  float threshold = 0.5f * ri.sweepRadius;
  if (delta.length2() <= threshold * threshold) return;
  // Triggers are never candidates; skip the body itself and what it does not collide with.
  auto skip = [&b](const btCollisionObject* obj, const Entry*, int, bool) {
    return obj == &b || !obj->hasContactResponse() || !b.checkCollideWith(obj);
  };
  SweepCallback<decltype(skip)> cb(ri.stepStart, end, skip);
  btSphereShape sphere(ri.sweepRadius);
  btTransform from(btQuaternion::getIdentity(), ri.stepStart), to(btQuaternion::getIdentity(), end);
  world.convexSweepTest(&sphere, from, to, cb);
  if (!cb.hasHit() || cb.m_closestHitFraction >= 1.0f) return;
  btTransform pose = b.getWorldTransform();
  // Moves the body back by the part of the path after the hit: a move of 1 unit that hits at 0.4
  // is cut by 0.6. Rotation and velocity stay as the step left them.
  pose.setOrigin(pose.getOrigin() - delta * (1.0f - cb.m_closestHitFraction));
  b.setWorldTransform(pose);
  b.setInterpolationWorldTransform(pose);
}

void PhysicsWorld::Impl::WriteBack() {
  for (Rigidbody* rb : bodies) {
    auto& ri = *rb->impl_;
    btRigidBody& b = *ri.body;
    // Kinematic bodies follow their transform, so nothing is copied back for them.
    if (b.isStaticOrKinematicObject()) continue;
    // A body that fell asleep in this step still moved in it: write it once more.
    if (!b.isActive()) {
      // Skipping a body that stays asleep leaves its transform version alone, so its colliders are
      // not marked as moved at every sync.
      if (ri.sleepWritten) continue;
      ri.sleepWritten = true;
    } else {
      ri.sleepWritten = false;
    }
    const btTransform& w = b.getWorldTransform();
    rb->transform().SetPose(ToVec(w.getOrigin()), phys::ToQuat(w.getRotation()));
    // Read after SetPose, which changes the version; otherwise SyncPoses would take this write for
    // a teleport and wake the body.
    ri.writtenVersion = rb->transform().worldVersion();
  }
}

}  // namespace zem
