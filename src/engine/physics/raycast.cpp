// Ray casts: Bullet's broadphase finds the candidates in its traversal order; each
// candidate shape (a box, sphere or capsule, or the children of a body's compound) is then
// met exactly here, which is both faster and more precise than a general convex cast.
// A ray that starts inside a shape does not hit that shape.
#include <cmath>

#include "engine/core/object.hpp"
#include "engine/physics/physics_internal.hpp"

namespace zem {
namespace {

using phys::Entry;
using phys::EntryKind;

constexpr float kMaxRayLength = 1e5f;  // longer rays lose all precision in single floats

struct LocalHit {
  float t;           // along the unit ray
  btVector3 normal;  // in the shape's frame
};

// Box of half extents h centred at the origin; ray o + t d in its frame.
bool HitBox(const btVector3& o, const btVector3& d, const btVector3& h, float maxT, LocalHit& out) {
  float enter = -BT_LARGE_FLOAT, exit = BT_LARGE_FLOAT;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -h[i] || o[i] > h[i]) return false;
      continue;
    }
    float inv = 1.0f / d[i];
    float t0 = (-h[i] - o[i]) * inv, t1 = (h[i] - o[i]) * inv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) {
      enter = t0;
      axis = i;
    }
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  if (axis < 0 || enter < 0 || enter > maxT) return false;  // inside, behind or too far
  out.t = enter;
  out.normal = btVector3(0, 0, 0);
  out.normal[axis] = d[axis] > 0 ? -1.0f : 1.0f;
  return true;
}

// Sphere of radius r centred at c (ray direction d of unit length).
bool HitSphere(const btVector3& o, const btVector3& d, const btVector3& c, float r, float maxT, LocalHit& out) {
  btVector3 m = o - c;
  float b = m.dot(d), cc = m.length2() - r * r;
  if (cc <= 0) return false;  // starts inside
  float disc = b * b - cc;
  if (b > 0 || disc < 0) return false;
  float t = -b - std::sqrt(disc);
  if (t < 0 || t > maxT) return false;
  out.t = t;
  out.normal = (m + d * t) / r;
  return true;
}

// Capsule along Y: radius r, cylinder from -hh to hh.
bool HitCapsule(const btVector3& o, const btVector3& d, float r, float hh, float maxT, LocalHit& out) {
  auto inside = [&](const btVector3& p) {
    float y = std::clamp(p.y(), -hh, hh);
    return (p - btVector3(0, y, 0)).length2() <= r * r;
  };
  if (inside(o)) return false;
  bool found = false;
  // The side: |(o + t d) in XZ| = r.
  float a = d.x() * d.x() + d.z() * d.z();
  if (a > 1e-12f) {
    float b = o.x() * d.x() + o.z() * d.z(), c = o.x() * o.x() + o.z() * o.z() - r * r;
    float disc = b * b - a * c;
    if (disc >= 0) {
      float t = (-b - std::sqrt(disc)) / a;
      float y = o.y() + t * d.y();
      if (t >= 0 && t <= maxT && y >= -hh && y <= hh) {
        out.t = t;
        out.normal = btVector3(o.x() + t * d.x(), 0, o.z() + t * d.z()) / r;
        found = true;
      }
    }
  }
  for (float cy : {-hh, hh}) {
    LocalHit cap;
    if (HitSphere(o, d, btVector3(0, cy, 0), r, found ? out.t : maxT, cap)) {
      // Only the outer half of each end sphere is surface.
      float y = o.y() + cap.t * d.y();
      if ((cy > 0 && y >= hh) || (cy < 0 && y <= -hh) || hh <= 0) {
        out = cap;
        found = true;
      }
    }
  }
  return found;
}

// Meets one convex shape placed at `pose`; the hit in world space.
bool HitShape(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& dir,
              float maxT, LocalHit& hit) {
  const btMatrix3x3& basis = pose.getBasis();
  btVector3 o = (from - pose.getOrigin()) * basis;  // into the shape frame
  btVector3 d = dir * basis;
  bool ok = false;
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE:
      ok = HitBox(o, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(), maxT, hit);
      break;
    case SPHERE_SHAPE_PROXYTYPE:
      ok = HitSphere(o, d, btVector3(0, 0, 0), static_cast<const btSphereShape&>(shape).getRadius(), maxT, hit);
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto& cap = static_cast<const btCapsuleShape&>(shape);
      ok = HitCapsule(o, d, cap.getRadius(), cap.getHalfHeight(), maxT, hit);
      break;
    }
    default:
      break;
  }
  if (ok) hit.normal = basis * hit.normal;
  return ok;
}

struct BroadRay : btBroadphaseRayCallback {
  BroadRay(const btVector3& from, const btVector3& dir, float length, bool triggers, std::vector<RaycastHit>& out)
      : from(from), dir(dir), length(length), triggers(triggers), out(out) {
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1.0f / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0.0f;
    }
    m_lambda_max = length;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const Entry* e = phys::EntryOf(obj);
    if (!e || e->kind == EntryKind::Controller || (!triggers && e->kind == EntryKind::Trigger)) return true;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (!shape) return true;
    if (shape->isCompound()) {
      auto* compound = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < compound->getNumChildShapes(); ++i)
        Test(*compound->getChildShape(i), obj->getWorldTransform() * compound->getChildTransform(i),
             phys::ColliderOf(obj, i));
    } else {
      Test(*shape, obj->getWorldTransform(), e->collider);
    }
    return true;
  }

  void Test(const btCollisionShape& shape, const btTransform& pose, Collider* c) {
    if (!c || c->object().layer() == kIgnoreRaycastLayer) return;
    LocalHit h;
    if (!HitShape(shape, pose, from, dir, length, h)) return;
    RaycastHit hit;
    hit.collider = c;
    hit.point = phys::ToVec(from + dir * h.t);
    hit.normal = phys::ToVec(h.normal.normalized());
    hit.distance = h.t;
    hit.transform = &c->transform();
    out.push_back(hit);
  }

  btVector3 from, dir;
  float length;
  bool triggers;
  std::vector<RaycastHit>& out;
};

}  // namespace

void PhysicsWorld::Impl::Ray(Vec3 origin, Vec3 direction, float maxDistance, bool all, std::vector<RaycastHit>& out) {
  out.clear();
  float len = glm::length(direction);
  bool finite = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z);
  if (!finite || !std::isfinite(len) || len < 1e-8f || !(maxDistance > 0)) return;
  maxDistance = std::min(maxDistance, kMaxRayLength);
  Vec3 dir = direction / len;
  if (queryBatches == 0 || !batchSynced) {
    Sync();
    batchSynced = queryBatches > 0;
  }
  btVector3 from = phys::ToBt(origin), d = phys::ToBt(dir);
  BroadRay cb(from, d, maxDistance, owner.queriesHitTriggers, out);
  broadphase.rayTest(from, from + d * maxDistance, cb);
  if (all || out.size() <= 1) return;
  std::size_t best = 0;
  for (std::size_t i = 1; i < out.size(); ++i)
    if (out[i].distance < out[best].distance) best = i;
  out = {out[best]};
}

}  // namespace zem
