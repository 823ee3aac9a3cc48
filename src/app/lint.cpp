/*
 * Finds levels that load but could not be played or would look wrong. Colliders and meshes are
 * reduced to simple solids (Shape), and TemplateLint tests one built level with them and with ray
 * casts in the engine's physics world. Its Run first collects the active objects, which the later
 * checks share, and each check appends to one list of problems. LintLevel checks a level the
 * caller has built; LintScene starts an engine of its own, loads a scene and builds, checks and
 * destroys one template after another. RunLint prints the result and turns it into an exit status.
 */
#include "app/lint.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "app/game_session.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/device/device.hpp"
#include "engine/paint/paint.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/store/store.hpp"
#include "game/flow/zem_main.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_trash.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace fs = std::filesystem;

namespace zem::app {
namespace {

// Keeps solids that merely touch, such as trash resting on a table, from counting as one inside
// the other.
constexpr float kEpsilon = 1e-3f;
constexpr float kGround = 0.05f;      // parts whose top is this low are floors and rugs
constexpr float kLift = 5.0f;         // the drag rig lifts taken trash this far
constexpr float kCarryHeight = 8.0f;  // and never above this height

// --- shapes ----------------------------------------------------------------------------

// A solid in an object's local frame: a box (half extents), a sphere (radius), a capsule or
// a cylinder along local Y (radius, half length of the straight part).
struct Shape {
  enum class Kind { Box, Sphere, Capsule, Cylinder, Flat } kind = Kind::Box;
  Vec3 center{0};
  // These defaults are relied on: ShapeOf for a renderer leaves them in place for a cube and for
  // the radius of the round meshes.
  Vec3 half{0.5f};
  float radius = 0.5f;
  float halfLength = 0;
  // Not owned. It must be set before any of the world space methods is called, and must outlive
  // the shape.
  const Object* object = nullptr;

  Vec3 Bounds() const {  // half extents of the local bounding box
    switch (kind) {
      case Kind::Box:
      case Kind::Flat:
        return half;
      case Kind::Sphere:
        return Vec3(radius);
      case Kind::Capsule:
        return {radius, halfLength + radius, radius};
      case Kind::Cylinder:
        return {radius, halfLength, radius};
    }
    return half;
  }
  // Whether the local point lies inside, deeper than kEpsilon.
  bool ContainsLocal(Vec3 p) const {
    const Vec3 d = p - center;
    switch (kind) {
      case Kind::Box:
        return std::abs(d.x) < half.x - kEpsilon && std::abs(d.y) < half.y - kEpsilon &&
               std::abs(d.z) < half.z - kEpsilon;
      case Kind::Sphere:
        return glm::length(d) < radius - kEpsilon;
      case Kind::Capsule: {
        // The nearest point on the capsule's straight axis. With radius 0.5 and halfLength 0.5, a
        // point 0.9 above the centre is measured from 0.5, so it is 0.4 away and inside.
        const Vec3 onAxis{0, std::clamp(d.y, -halfLength, halfLength), 0};
        return glm::length(d - onAxis) < radius - kEpsilon;
      }
      case Kind::Cylinder:
        return std::abs(d.y) < halfLength - kEpsilon && std::hypot(d.x, d.z) < radius - kEpsilon;
      case Kind::Flat:
        return false;
    }
    return false;
  }
  bool Contains(Vec3 world) const { return ContainsLocal(object->transform().InverseTransformPoint(world)); }
  Vec3 WorldCenter() const { return object->transform().TransformPoint(center); }
  // The middle and the points halfway out along each local axis, in world space.
  std::vector<Vec3> Samples() const {
    // Half the extents, so each sample lies halfway between the middle and the side of the box.
    // With the centre this makes seven points.
    const Vec3 b = Bounds() * 0.5f;
    std::vector<Vec3> local = {center};
    for (int axis = 0; axis < 3; ++axis)
      for (float sign : {-1.0f, 1.0f}) {
        Vec3 p = center;
        p[axis] += sign * b[axis];
        local.push_back(p);
      }
    std::vector<Vec3> out;
    for (const Vec3& p : local) out.push_back(object->transform().TransformPoint(p));
    return out;
  }
  // World bounding box.
  void WorldBox(Vec3& lo, Vec3& hi) const {
    // All eight corners are transformed, since a rotated object may have any of them as its
    // extreme; the three low bits of i choose the signs. For round shapes the result can be larger
    // than the solid itself.
    const Vec3 b = Bounds();
    lo = Vec3(1e30f);
    hi = Vec3(-1e30f);
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner = center + Vec3(i & 1 ? b.x : -b.x, i & 2 ? b.y : -b.y, i & 4 ? b.z : -b.z);
      const Vec3 w = object->transform().TransformPoint(corner);
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
  }
  // Distance along a world ray to the local bounding box, or a negative number.
  float RayToBounds(Vec3 origin, Vec3 direction) const {
    // Intersects the ray with the box's three slabs in local space. The local direction is not
    // normalised, so t keeps the scale of the world direction: with a unit direction, results from
    // objects of different sizes can be compared as world distances. An origin inside the box
    // gives 0.
    const Mat4 toLocal = object->transform().worldToLocal();
    const Vec3 o = Vec3(toLocal * Vec4(origin, 1)) - center, d = Vec3(toLocal * Vec4(direction, 0));
    const Vec3 b = Bounds();
    float t0 = 0, t1 = 1e30f;
    for (int axis = 0; axis < 3; ++axis) {
      // The ray runs parallel to this pair of sides: it misses if it starts outside them,
      // otherwise they set no limit. This also avoids dividing by zero.
      if (std::abs(d[axis]) < 1e-9f) {
        if (o[axis] < -b[axis] - kEpsilon || o[axis] > b[axis] + kEpsilon) return -1;
        continue;
      }
      // For a cube of half size 0.5 and a ray starting 2 above its centre going down, a is 2.5 and
      // c is 1.5; after the swap the ray enters at 1.5 and leaves at 2.5.
      float a = (-b[axis] - o[axis]) / d[axis], c = (b[axis] - o[axis]) / d[axis];
      if (a > c) std::swap(a, c);
      t0 = std::max(t0, a);
      t1 = std::min(t1, c);
      if (t0 > t1) return -1;
    }
    return t0;
  }
};

// Returns false for a collider that is not a box, sphere or capsule. Callers then leave it out of
// their volume tests, though a ray cast can still hit it.
bool ShapeOf(const Collider& c, Shape& s) {
  s = {};
  s.object = &c.object();
  s.center = c.center;
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    s.kind = Shape::Kind::Box;
    s.half = box->size * 0.5f;
  } else if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    s.kind = Shape::Kind::Sphere;
    s.radius = sphere->radius;
  } else if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&c)) {
    s.kind = Shape::Kind::Capsule;
    s.radius = capsule->radius;
    // The collider's height includes both caps: height 2 with radius 0.5 leaves a half length of
    // 0.5. A height below twice the radius gives 0, which is a sphere.
    s.halfLength = std::max(0.0f, capsule->height * 0.5f - capsule->radius);
  } else {
    return false;
  }
  return true;
}

// The renderer's mesh as a solid (planes and quads are flat: they hold nothing).
Shape ShapeOf(const MeshRenderer& r) {
  // Sizes here are those of the mesh before scaling; the object's transform brings in the scale
  // when points are converted.
  Shape s;
  s.object = &r.object();
  switch (r.mesh) {
    case MeshKind::Cube:
      s.kind = Shape::Kind::Box;
      break;
    case MeshKind::Sphere:
      s.kind = Shape::Kind::Sphere;
      break;
    case MeshKind::Cylinder:
      s.kind = Shape::Kind::Cylinder;
      s.halfLength = 1;
      break;
    case MeshKind::Capsule:
      s.kind = Shape::Kind::Capsule;
      s.halfLength = 0.5f;
      break;
    case MeshKind::Plane:
      s.kind = Shape::Kind::Flat;
      s.half = {5, 0, 5};
      break;
    case MeshKind::Quad:
      s.kind = Shape::Kind::Flat;
      s.half = {0.5f, 0.5f, 0};
      break;
    case MeshKind::RoundedBox:
    case MeshKind::Lathe:
    case MeshKind::Extrusion:
    case MeshKind::Blob: {
      // A mesh made from its shape: the box round its vertices, as the object holds them.
      const render::MeshData made = render::MakeMesh(r.mesh, r.shape);
      // A mesh without vertices keeps the default box, since there are no points to measure.
      if (made.vertices.empty()) break;
      Vec3 lo = made.vertices.front().position, hi = lo;
      for (const render::Vertex& v : made.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
      }
      s.kind = Shape::Kind::Box;
      s.center = (lo + hi) * 0.5f;
      s.half = (hi - lo) * 0.5f;
      break;
    }
  }
  return s;
}

// --- colours ---------------------------------------------------------------------------

Vec3 Lab(Vec3 rgb) {
  // Converts sRGB to CIE Lab with the D65 white point. Distances there follow what the eye sees
  // far better than distances in RGB, which is what the dirt check needs. White comes out at about
  // (100, 0, 0).
  auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  const Vec3 l{linear(rgb.r), linear(rgb.g), linear(rgb.b)};
  const Vec3 xyz{(0.4124f * l.r + 0.3576f * l.g + 0.1805f * l.b) / 0.95047f,
                 0.2126f * l.r + 0.7152f * l.g + 0.0722f * l.b,
                 (0.0193f * l.r + 0.1192f * l.g + 0.9505f * l.b) / 1.08883f};
  auto f = [](float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; };
  return {116 * f(xyz.y) - 16, 500 * (f(xyz.x) - f(xyz.y)), 200 * (f(xyz.y) - f(xyz.z))};
}

std::string Hex(Vec3 c) {
  char buf[16];
  // Clamped first, so a component above 1 still prints as two digits: 0.5 becomes 128 (80) and 1.7
  // becomes 255 (ff).
  auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

// --- one template ----------------------------------------------------------------------

class TemplateLint {
 public:
  TemplateLint(const Template& tpl, Object& root, bool first, std::vector<LintProblem>& out)
      : tpl_(tpl), root_(root), first_(first), out_(out) {}

  // Collect must come first, because the other checks read objects_. Their order is the order of
  // the reported lines.
  void Run() {
    Collect(root_);
    Content();
    Dirt();
    Repairs();
    Trash();
    Bins();
    Furniture();
  }

 private:
  // A null object stands for the level as a whole and is reported at its root.
  void Say(const Object* at, const std::string& what) { out_.push_back({tpl_.file(), PathOf(at ? *at : root_), what}); }

  // Names from the level's root down, such as Level/Table/Leg. For an object outside the level the
  // climb ends at its topmost ancestor.
  std::string PathOf(const Object& o) const {
    std::string path = o.name();
    for (const Object* p = &o; p != &root_ && p->parent();) {
      p = p->parent();
      path = p->name() + "/" + path;
    }
    return path;
  }

  bool InLevel(const Object* o) const {
    for (; o; o = o->parent())
      if (o == &root_) return true;
    return false;
  }

  template <class T>
  static bool OnOrAbove(const Object* o) {
    for (; o; o = o->parent())
      if (o->GetComponent<T>()) return true;
    return false;
  }

  // Objects of the level in hierarchy order (active ones only).
  void Collect(Object& o) {
    // An inactive object is skipped with everything below it. Repaired forms that start switched
    // off are therefore not in objects_, and the checks that need them go through _NEW_ONE or ask
    // for inactive children.
    if (!o.activeInHierarchy()) return;
    objects_.push_back(&o);
    for (Object* c : o.children()) Collect(*c);
  }

  template <class T>
  std::vector<T*> Active() const {
    std::vector<T*> out;
    for (Object* o : objects_)
      for (T* t : o->GetComponents<T>())
        if (t->enabled()) out.push_back(t);
    return out;
  }

  // Static solid colliders of the level.
  bool Solid(const Collider* c) const { return c && c->isActiveAndEnabled() && !c->isTrigger && InLevel(&c->object()); }
  // Solid accepts only colliders of this level. That matters because ray casts search the whole
  // physics world, which during a hot reload also holds the level being played.
  bool Static(const Collider* c) const { return Solid(c) && !c->attachedRigidbody(); }
  bool IsStageObject(const Object* o) const {
    return OnOrAbove<Zem_Trash>(o) || OnOrAbove<Zem_Repair>(o) || OnOrAbove<Zem_Box>(o) || OnOrAbove<Zem_Dirty>(o);
  }
  // A barrier: a wall, or a solid that draws nothing (an invisible fence).
  bool Barrier(const Collider* c) const {
    if (!Static(c) || IsStageObject(&c->object())) return false;
    return OnOrAbove<Zem_Wall>(&c->object()) || !c->object().GetComponentInChildren<MeshRenderer>();
  }

  void Content() {
    if (Active<Zem_Trash>().empty()) Say(nullptr, "no active trash item (Zem_Trash): the trash stage can never end");
    if (Active<Zem_Repair>().empty())
      Say(nullptr, "no active repairable (Zem_Repair): the furniture stage can never end");
    if (!first_) return;
    if (Active<Zem_Box>().empty())
      Say(nullptr, "the first level holds no active bin (Zem_Box): its tutorial hand points at one");
    if (const std::size_t n = Active<Zem_Dirty>().size(); n < 2)
      Say(nullptr, "the first level holds " + std::to_string(n) + " active dirt patch" + (n == 1 ? "" : "es") +
                       " (Zem_Dirty): its tutorial hand needs two");
  }

  void Dirt() {
    for (Zem_Dirty* d : Active<Zem_Dirty>()) {
      const Object& o = d->object();
      if (!o.GetComponent<ChangedTexelCounter>())
        Say(&o, "dirt patch without its counter (ChangedTexelCounter): washing it never counts");
      auto* surface = o.GetComponent<PaintableSurface>();
      if (!surface) {
        Say(&o, "dirt patch without a paintable surface (PaintableSurface): there is nothing to wash");
        continue;
      }
      DirtColour(o, *surface);
    }
  }

  // The dirt as drawn over the surface under its middle must stand out from that surface.
  void DirtColour(const Object& patch, const PaintableSurface& surface) {
    // Starts slightly above the patch, so that a surface at the same height as the patch still
    // lies ahead of the ray.
    const Vec3 from = patch.transform().position() + Vec3(0, 0.05f, 0);
    const MeshRenderer* under = nullptr;
    float nearest = 1e30f;
    for (Object* o : objects_) {
      // Other dirt and loose trash are not the surface the patch is seen against.
      if (o == &patch || OnOrAbove<Zem_Dirty>(o) || OnOrAbove<Zem_Trash>(o)) continue;
      for (MeshRenderer* r : o->GetComponents<MeshRenderer>()) {
        if (!r->enabled() || r->material.transparent) continue;
        // Measured against the mesh's bounding box, so the height found on a round mesh is
        // approximate.
        const float t = ShapeOf(*r).RayToBounds(from, {0, -1, 0});
        if (t >= 0 && t < nearest) {
          nearest = t;
          under = r;
        }
      }
    }
    // With no opaque mesh below there is nothing to compare against, so nothing is reported.
    if (!under) return;
    const Color dirt = surface.dirtColor;
    const Vec3 base{under->material.color};
    // Ordinary alpha blending: dirt 0.2 at alpha 0.5 over a base of 0.8 draws as 0.5. Very
    // transparent dirt comes close to the base and is reported even if its own colour differs
    // strongly.
    const Vec3 drawn = Vec3(dirt) * dirt.a + base * (1 - dirt.a);
    const double diff = glm::length(Lab(drawn) - Lab(base));
    if (diff >= kLintMinColourDifference) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", diff);
    Say(&patch, "dirt colour " + Hex(Vec3(dirt)) + " is too close to the surface under it (" + PathOf(under->object()) +
                    ", " + Hex(base) + "): colour difference " + buf + ", at least " +
                    std::to_string(int(kLintMinColourDifference)) + " is needed to see it");
  }

  void Repairs() {
    for (Zem_Repair* r : Active<Zem_Repair>()) {
      const Object& o = r->object();
      const Object* fixed = r->_NEW_ONE;
      if (!fixed) {
        Say(&o, "repairable without a repaired form (_NEW_ONE)");
        continue;
      }
      bool inside = false;
      // Climbs from the repaired form to the top; meeting the broken piece means that the form is
      // the piece itself or lies below it.
      for (const Object* p = fixed; p; p = p->parent()) inside |= p == &o;
      if (inside) {
        Say(&o, "its repaired form " + PathOf(*fixed) + " is part of the broken piece and goes with it");
        continue;
      }
      // Inactive children are included, since a repaired form is expected to start switched off.
      if (!fixed->GetComponentInChildren<MeshRenderer>(true))
        Say(&o, "its repaired form " + PathOf(*fixed) + " shows nothing (no MeshRenderer)");
      if (fixed->activeSelf())
        Say(&o, "its repaired form " + PathOf(*fixed) + " is active from the start: both forms show at once");
    }
  }

  // The middle of the room: the middle of the barriers' bounding box; false without barriers.
  bool RoomMiddle(Vec3& middle) const {
    // Starts inside out so that the first barrier sets both corners. Without a barrier the middle
    // means nothing, so callers must look at the return value.
    Vec3 lo(1e30f), hi(-1e30f);
    bool any = false;
    for (Object* o : objects_)
      for (Collider* c : o->GetComponents<Collider>()) {
        Shape s;
        if (!Barrier(c) || !ShapeOf(*c, s)) continue;
        Vec3 a, b;
        s.WorldBox(a, b);
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
        any = true;
      }
    middle = (lo + hi) * 0.5f;
    return any;
  }

  // The first barrier between the room's middle and the point (at the point's height).
  const Collider* BarrierBetween(Vec3 point) const {
    Vec3 middle;
    if (!RoomMiddle(middle)) return nullptr;
    // The ray is level with the point, so only barriers reaching that height can block it: a fence
    // 1 high does not stop trash carried at 8.
    const Vec3 from{middle.x, point.y, middle.z};
    const Vec3 to = point - from;
    const float distance = glm::length(to);
    // At the middle itself there is no direction to cast in.
    if (distance < kEpsilon) return nullptr;
    auto hits = PhysicsWorld::Of(root_.engine()).RaycastAll(from, to, distance);
    // Sorted by distance so that the barrier named in the message is the one nearest the middle.
    std::sort(hits.begin(), hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    for (const RaycastHit& h : hits)
      if (Barrier(h.collider)) return h.collider;
    return nullptr;
  }

  void Trash() {
    std::vector<Shape> solids;
    for (Object* o : objects_)
      for (Collider* c : o->GetComponents<Collider>()) {
        Shape s;
        if (Solid(c) && ShapeOf(*c, s)) solids.push_back(s);
      }
    for (Zem_Trash* t : Active<Zem_Trash>()) {
      const Object& o = t->object();
      Collider* own = o.GetComponent<Collider>();
      Shape shape;
      // Trash without a usable collider is still tested from its transform's position for a floor
      // and for barriers; only the overlap test needs a shape.
      const bool hasShape = own && ShapeOf(*own, shape);
      const Vec3 middle = hasShape ? shape.WorldCenter() : o.transform().position();

      bool below = false;
      for (const RaycastHit& h : PhysicsWorld::Of(root_.engine()).RaycastAll(middle, {0, -1, 0}, 1000))
        below |= Static(h.collider) && &h.collider->object() != &o;
      if (!below) Say(&o, "trash starts outside the room: nothing solid below it");
      if (const Collider* wall = BarrierBetween(middle))
        Say(&o, "trash starts outside the room's barriers (beyond " + PathOf(wall->object()) + ")");

      if (!hasShape) continue;
      for (const Shape& other : solids) {
        if (other.object == &o) continue;
        const auto samples = shape.Samples();
        // Testing several points finds trash that is stuck in a solid with one side while its
        // middle is free. The loop stops at the first solid, so each item gives at most one such
        // line.
        if (std::any_of(samples.begin(), samples.end(), [&](Vec3 p) { return other.Contains(p); })) {
          Say(&o, "trash starts inside another solid (" + PathOf(*other.object) + ")");
          break;
        }
      }
    }
  }

  void Bins() {
    Camera* camera = Camera::main();
    for (Zem_Box* bin : Active<Zem_Box>()) {
      const Object& o = bin->object();
      std::vector<Collider*> catches;
      for (Collider* c : o.GetComponents<Collider>())
        if (c->enabled()) catches.push_back(c);
      Shape area;
      // The first enabled collider stands for the whole catch area in the measurements below;
      // catches keeps the others for the cover test.
      if (catches.empty() || !ShapeOf(*catches.front(), area)) {
        Say(&o, "bin without a catch area (no collider on its object): trash can never land in it");
        continue;
      }
      Vec3 lo, hi;
      area.WorldBox(lo, hi);
      const Vec3 middle = area.WorldCenter();
      // Trash is carried at min(y + 5, 8): straight into a catch area that spans that height,
      // or let go above it and falling onto it, unless something solid is in the way.
      for (Zem_Trash* t : Active<Zem_Trash>()) {
        // Trash at height 0.5 is carried at 5.5; at height 4 it would be 9 and is held to 8.
        const float carried = std::min(t->transform().position().y + kLift, kCarryHeight);
        if (carried >= lo.y && carried <= hi.y) continue;
        if (carried < lo.y) {
          Say(&o, "bin's catch area is above the height trash is carried at (" + PathOf(t->object()) + ")");
          break;
        }
        auto hits =
            PhysicsWorld::Of(root_.engine()).RaycastAll({middle.x, carried, middle.z}, {0, -1, 0}, carried - lo.y + 1);
        std::sort(hits.begin(), hits.end(),
                  [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
        const Collider* cover = nullptr;
        for (const RaycastHit& h : hits) {
          // Reaching one of the bin's own colliders first means the way down is free.
          if (std::find(catches.begin(), catches.end(), h.collider) != catches.end()) break;
          if (h.collider->isTrigger || h.collider->attachedRigidbody()) continue;  // triggers, trash
          cover = h.collider;
          break;
        }
        if (cover) {
          // The cast can meet objects outside this level; those are given by their plain name, as
          // a path from the level's root would not fit them.
          Say(&o, "bin's catch area is covered by " +
                      (InLevel(&cover->object()) ? PathOf(cover->object()) : cover->object().name()) +
                      ": trash let go above it lands there first");
          break;
        }
      }
      // Carried over what is lower than the carry height; not through a barrier that is not.
      for (Zem_Trash* t : Active<Zem_Trash>()) {
        const float carried = std::min(t->transform().position().y + kLift, kCarryHeight);
        if (const Collider* wall = BarrierBetween({middle.x, carried, middle.z})) {
          Say(&o, "bin's catch area is outside the room's barriers (beyond " + PathOf(wall->object()) +
                      ", at the height trash is carried at)");
          break;
        }
      }
      if (camera) {
        // The carry height held within the catch area: an area from 0 to 2 is tested at 2, one
        // from 0 to 10 at 8.
        const float y = std::clamp(kCarryHeight, lo.y, hi.y);
        const Vec3 screen = camera->WorldToScreenPoint({middle.x, y, middle.z});
        if (screen.z <= 0 || screen.x < 0 || screen.y < 0 || screen.x > float(camera->pixelWidth()) ||
            screen.y > float(camera->pixelHeight()))
          Say(&o, "bin's catch area is off the screen: no finger can carry trash there");
      }
    }
  }

  // Pieces of furniture: every top-level object of the level but walls, trash, the bin and
  // dirt; parts are their solid meshes, but for those at floor level (floors, rugs: the
  // ground the furniture stands on). The room is checked as it starts (broken pieces and
  // props) and as it ends (repaired forms and props); a broken piece and its repaired form
  // stand in one place by design and never meet.
  void Furniture() {
    // Bit flags: two parts are compared only if they share a phase. kStart and kEnd have no bit in
    // common, while kBoth meets either.
    enum Phase { kStart = 1, kEnd = 2, kBoth = 3 };
    struct Part {
      Shape shape;
      const Object* piece;
      int phases;
    };
    std::vector<Part> parts;
    auto addParts = [&](const Object& top, bool includeInactive, int phases) {
      for (MeshRenderer* r : top.GetComponentsInChildren<MeshRenderer>(includeInactive)) {
        Shape s = ShapeOf(*r);
        if (s.kind == Shape::Kind::Flat) continue;
        Vec3 lo, hi;
        s.WorldBox(lo, hi);
        if (hi.y <= kGround) continue;
        parts.push_back({s, &top, phases});
      }
    };
    auto furniture = [&](const Object* top) {
      return !OnOrAbove<Zem_Wall>(top) && !top->GetComponentInChildren<Zem_Trash>(true) &&
             !top->GetComponentInChildren<Zem_Box>(true) && !top->GetComponentInChildren<Zem_Dirty>(true);
    };
    // Repaired forms outside this level are left out, as topOf could not bring them to one of its
    // top-level objects.
    std::set<const Object*> broken, fixed;
    for (Zem_Repair* r : Active<Zem_Repair>()) {
      broken.insert(&r->object());
      if (r->_NEW_ONE && InLevel(r->_NEW_ONE)) fixed.insert(r->_NEW_ONE);
    }
    // Climbs to the object directly below the level's root, which identifies the piece of
    // furniture a part belongs to.
    auto topOf = [&](const Object* o) {
      while (o->parent() && o->parent() != &root_) o = o->parent();
      return o;
    };
    std::set<const Object*> brokenTops, fixedTops;
    for (const Object* o : broken) brokenTops.insert(topOf(o));
    for (const Object* o : fixed) fixedTops.insert(topOf(o));
    for (Object* top : root_.children()) {
      if (!furniture(top)) continue;
      // Tested first and with inactive children, because a repaired form is normally hidden at the
      // start. A top-level object that holds one is counted for the end phase alone.
      if (fixedTops.count(top)) {
        addParts(*top, true, kEnd);
      } else if (top->activeInHierarchy()) {
        addParts(*top, false, brokenTops.count(top) ? kStart : kBoth);
      }
    }
    std::set<std::pair<const Object*, const Object*>> said;
    for (std::size_t i = 0; i < parts.size(); ++i)
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        const Part *a = &parts[i], *b = &parts[j];
        // Parts of the same piece may overlap freely, as a table's legs do with its top.
        if (a->piece == b->piece || (a->phases & b->phases) == 0) continue;
        if (Volume(a->shape) > Volume(b->shape)) std::swap(a, b);  // the smaller one is buried
        const Object *x = a->shape.object, *y = b->shape.object;
        // Keyed by the two objects with the smaller first, so a pair with several meshes is
        // reported once.
        if (said.count({x, y}) || !Buried(a->shape, b->shape)) continue;
        said.insert({x, y});
        Say(x, "buried in " + PathOf(*y));
      }
  }

  // Whether at least kBuriedShare of a's volume (the smaller solid) lies inside b, counted on
  // a grid of points inside a.
  static bool Buried(const Shape& a, const Shape& b) {
    Vec3 alo, ahi, blo, bhi;
    a.WorldBox(alo, ahi);
    b.WorldBox(blo, bhi);
    // Boxes that are apart on any axis cannot share volume, which spares most pairs the grid
    // below.
    for (int k = 0; k < 3; ++k)
      if (ahi[k] <= blo[k] || bhi[k] <= alo[k]) return false;
    auto share = [](const Shape& in, const Shape& other) {
      constexpr int kSteps = 6;
      const Vec3 half = in.Bounds();
      const Mat4& toWorld = in.object->transform().localToWorld();
      const Mat4 otherToLocal = other.object->transform().worldToLocal();
      int inside = 0, shared = 0;
      for (int x = 0; x < kSteps; ++x)
        for (int y = 0; y < kSteps; ++y)
          for (int z = 0; z < kSteps; ++z) {
            // The centres of a 6 by 6 by 6 grid of cells, scaled to -1 to 1: index 0 gives about
            // -0.83 and index 5 about 0.83.
            const Vec3 t = (Vec3(float(x), float(y), float(z)) + 0.5f) / float(kSteps) * 2.0f - 1.0f;
            const Vec3 local = in.center + t * half;
            // Points in the corners of a round solid's box are not part of it, so the share is
            // taken of the solid and not of its box.
            if (!in.ContainsLocal(local)) continue;
            ++inside;
            const Vec3 world = Vec3(toWorld * Vec4(local, 1));
            shared += other.ContainsLocal(Vec3(otherToLocal * Vec4(world, 1)));
          }
      // A solid too thin to contain any grid point counts as not buried, and the division by zero
      // is avoided.
      return inside > 0 ? double(shared) / inside : 0.0;
    };
    constexpr double kBuriedShare = 0.1;
    // For a box with all 216 points inside, 22 shared points are enough, since 21 are just under a
    // tenth.
    return share(a, b) >= kBuriedShare;  // a is the smaller one
  }

  static double Volume(const Shape& s) {
    // The scaled bounding box without the factor of 8, which is enough because the values are only
    // compared with each other. The absolute value allows for mirrored objects with a negative
    // scale.
    const Vec3 scale = s.object->transform().lossyScale(), half = s.Bounds();
    return std::abs(double(scale.x * scale.y * scale.z)) * double(half.x * half.y * half.z);
  }

  const Template& tpl_;
  Object& root_;
  bool first_;
  std::vector<LintProblem>& out_;
  std::vector<Object*> objects_;
};

}  // namespace

// The level must already be built and stays the caller's to destroy.
std::vector<LintProblem> LintLevel(const Template& tpl, Object& level, bool first) {
  std::vector<LintProblem> out;
  TemplateLint(tpl, level, first, out).Run();
  return out;
}

std::vector<LintProblem> LintScene(const std::string& scenePath) {
  std::vector<LintProblem> out;
  const std::string scene = scenePath.empty() ? DefaultScenePath() : scenePath;
  if (scene.empty()) {
    out.push_back({"data/scene.json", "-", "no scene file found"});
    return out;
  }
  RegisterProgramTypes();

  std::error_code ec;
  // The process number in the name keeps two lint runs at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("zem-lint-" + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  {
    Engine engine;
    Engine::CurrentScope current(engine);  // the scene's own code reaches it by its static names
    engine.logSinks().SetStderr(false);
    engine.logSinks().SetCapture(false);
    // Data directory, store and analytics are all set before the scene loads, so code that runs
    // during loading finds the temporary directory and the null analytics already in place.
    Device::SetDataDirectory(dir.string());
    KeyValueStore::OpenDefault((dir / "store.sqlite3").string());
    sdk::Analytics::Use(engine, std::make_unique<sdk::NullAnalytics>());
    data::LoadResult loaded = data::LoadScene(engine, scene);
    if (!loaded.ok) {
      // The loader's message already reads "file: object path: what".
      out.push_back({"", "", loaded.error});
    } else {
      Zem_Main* main = nullptr;
      for (Object* root : engine.roots())
        if (!main) main = root->GetComponentInChildren<Zem_Main>(true);
      if (!main) {
        out.push_back({scene, "-", "no level controller (Zem_Main)"});
      } else {
        for (std::size_t i = 0; i < main->_LEVELS.size(); ++i) {
          const Template* tpl = main->_LEVELS[i];
          if (!tpl) continue;
          std::string why;
          Object* level = data::Instantiate(engine, *tpl, nullptr, &why);
          if (!level) {
            out.push_back({tpl->file(), tpl->name(), "cannot be built: " + why});
            continue;
          }
          TemplateLint(*tpl, *level, i == 0, out).Run();
          // Destroyed before the next template is built, otherwise its colliders would answer the
          // next level's ray casts.
          engine.DestroyImmediate(*level);
        }
      }
    }
  }
  fs::remove_all(dir, ec);
  for (LintProblem& p : out)
    if (p.file.empty() && p.path.empty()) {  // a loader message: keep it whole
      // An empty what marks such an entry, and RunLint then prints file alone instead of the usual
      // three-part line.
      p.file = p.what;
      p.what.clear();
    }
  return out;
}

// Problems go to out and the closing count to err, so redirected output holds the problems alone.
// Returns 0 when there are none and 1 otherwise, also when no scene was found.
int RunLint(const std::string& scenePath, std::ostream& out, std::ostream& err) {
  const std::string scene = scenePath.empty() ? DefaultScenePath() : scenePath;
  const std::vector<LintProblem> problems = LintScene(scene);
  for (const LintProblem& p : problems) out << (p.what.empty() ? p.file : p.Line()) << "\n";
  err << "lint: " << (scene.empty() ? std::string("no scene") : scene) << ": " << problems.size()
      << (problems.size() == 1 ? " problem" : " problems") << "\n";
  return problems.empty() ? 0 : 1;
}

}  // namespace zem::app
