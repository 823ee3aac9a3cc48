/*
 * Moves an upright capsule through the physics world by sweeping it and sliding along what it
 * hits. Move has no effect until OnEnable has added the controller to a world.
 * UpdateControllerShape matches the capsule and its kinematic collision object to the fields and
 * transform; MoveController sweeps that capsule and writes the result to both the transform and
 * the object. The two positions differ by builtOffset, which is added before the sweep and
 * subtracted afterwards.
 */
#include <algorithm>

#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {

namespace {

using phys::Entry;
using phys::EntryKind;
using phys::Finite;
using phys::ToBt;
using phys::ToVec;

constexpr int kIterations = 5;  // hits a single move may slide along

// The root counts as part of its own subtree, so colliders on the controller's own object are
// covered too.
bool InSubtree(const Object* o, const Object* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

}  // namespace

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

void PhysicsWorld::Impl::UpdateControllerShape(CharacterController& cc) {
  auto& ki = *cc.impl_;
  const Transform& t = cc.transform();
  Vec3 s = phys::AbsScale(t.lossyScale());
  float r = std::max(std::fabs(Finite(cc.radius, 0.5f)) * std::max(s.x, s.z), phys::kMinExtent);
  float h = std::max(std::fabs(Finite(cc.height, 2.0f)) * s.y, 2 * r);
  // Uses the signed scale, unlike the sizes above, so a mirrored parent also mirrors the centre
  // offset.
  Vec3 offset = Finite(cc.center) ? cc.center * t.lossyScale() : Vec3(0);
  bool reshape = !ki.shape || r != ki.builtRadius || h != ki.builtHeight;
  if (!reshape && offset == ki.builtOffset && t.worldVersion() == ki.seenVersion && ki.object) return;
  if (reshape) {
    ki.shape = nullptr;
    if (ki.object) {
      world.removeCollisionObject(ki.object.get());
      ki.object.reset();
    }
    // Bullet's capsule height leaves out the round caps: radius 0.5 and height 2 give a straight
    // part of 1. The minimum of 2 * r on h keeps this from going negative, so height 0.6 at radius
    // 0.5 becomes a sphere.
    ki.shape = std::make_unique<btCapsuleShape>(r, h - 2 * r);
    ki.builtRadius = r;
    ki.builtHeight = h;
  }
  ki.builtOffset = offset;
  ki.seenVersion = t.worldVersion();
  btTransform pose(btQuaternion::getIdentity(), ToBt(t.position() + offset));
  if (!ki.object) {
    ki.entry.kind = EntryKind::Controller;
    ki.entry.controller = &cc;
    ki.object = std::make_unique<btCollisionObject>();
    ki.object->setCollisionShape(ki.shape.get());
    ki.object->setUserPointer(&ki.entry);
    ki.object->setWorldTransform(pose);
    ki.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    world.addCollisionObject(ki.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    ki.object->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    ki.object->setWorldTransform(pose);
    world.updateSingleAabb(ki.object.get());
  }
}

// Returns true if any sweep hit something, even when the capsule then slid on. A non-finite offset
// moves nothing, and whatever remains after kIterations hits is dropped.
bool PhysicsWorld::Impl::MoveController(CharacterController& cc, Vec3 offset) {
  auto& ki = *cc.impl_;
  if (!Finite(offset)) return false;
  Sync();
  Transform& t = cc.transform();
  btVector3 pos = ToBt(t.position() + ki.builtOffset);
  btVector3 remaining = ToBt(offset);
  const float skin = std::max(Finite(cc.skinWidth, 0.02f), 1e-4f);
  const Object* self = &cc.object();
  const btCollisionObject* own = ki.object.get();
  auto skip = [self, own](const btCollisionObject* obj, const Entry* e, int child, bool broad) {
    if (obj == own || !e || e->kind == EntryKind::Controller) return true;
    if (broad) return false;
    Collider* c = phys::ColliderOf(obj, child);
    return c && InSubtree(&c->object(), self);  // the controller's own parts never block it
  };
  bool hit = false;
  btVector3 firstNormal(0, 0, 0);
  int planes = 0;
  for (int iter = 0; iter < kIterations; ++iter) {
    float len = remaining.length();
    if (len < 1e-6f) break;
    btVector3 target = pos + remaining;
    phys::SweepCallback<decltype(skip)> cb(pos, target, skip);
    world.convexSweepTest(ki.shape.get(), btTransform(btQuaternion::getIdentity(), pos),
                          btTransform(btQuaternion::getIdentity(), target), cb);
    if (!cb.hasHit()) {
      pos = target;
      break;
    }
    hit = true;
    btVector3 dir = remaining / len;
    btVector3 n = cb.m_hitNormalWorld.normalized();
    float travel = len * cb.m_closestHitFraction;
    // Stop `skin` short of the surface, measured along its normal, and slide by what is
    // left of the move once its part into the surface is taken away.
    float back = std::min(skin / std::max(-dir.dot(n), 1e-3f), travel);
    // With skin 0.02 and a path 60 degrees off the normal (cosine 0.5), back is 0.04 along the
    // path, which is 0.02 along the normal. Capping it at travel keeps the capsule from ending up
    // behind its start.
    pos += dir * (travel - back);
    btVector3 left = target - pos;
    // Only the part heading into the surface goes; min leaves a move that already points away
    // untouched. With n = (0, 1, 0), left = (1, -2, 0) becomes (1, 0, 0).
    left -= n * std::min(left.dot(n), 0.0f);
    if (planes > 0 && left.dot(firstNormal) < 0) {
      // In a crease between two surfaces: slide along their common edge.
      btVector3 edge = firstNormal.cross(n);
      // Nearly parallel normals give no usable edge, so left becomes zero and the length check
      // ends the loop.
      left = edge.length2() > 1e-8f ? edge.normalized() * left.dot(edge.normalized()) : btVector3(0, 0, 0);
    }
    firstNormal = n;
    ++planes;
    remaining = left;
  }
  t.SetPosition(ToVec(pos) - ki.builtOffset);
  // Marks this move as already seen, so UpdateControllerShape does not take it for an outside
  // change and set the pose again.
  ki.seenVersion = t.worldVersion();
  if (ki.object) {
    ki.object->setWorldTransform(btTransform(btQuaternion::getIdentity(), pos));
    world.updateSingleAabb(ki.object.get());
  }
  return hit;
}

}  // namespace zem
