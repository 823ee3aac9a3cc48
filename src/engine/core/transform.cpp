/*
 * Keeps an object's local pose and derives its world pose on demand. A setter stores local values
 * and calls MarkWorldDirty, which flags the subtree; a world getter calls Recompute, which goes
 * through the parent's getters and caches the result. The setters that take world values first
 * convert them through the parent's current world pose, then follow the same path. Code that
 * writes a local field has to mark the transform dirty afterwards, or readers keep getting the old
 * cache.
 */
#include "engine/core/transform.hpp"

#include "engine/core/object.hpp"

namespace zem {

void Transform::SetLocalPosition(Vec3 p) {
  localPosition_ = p;
  MarkWorldDirty();
}
void Transform::SetLocalRotation(Quat q) {
  localRotation_ = glm::normalize(q);
  MarkWorldDirty();
}
void Transform::SetLocalScale(Vec3 s) {
  localScale_ = s;
  MarkWorldDirty();
}
void Transform::SetLocalPose(Vec3 p, Quat q) {
  localPosition_ = p;
  localRotation_ = glm::normalize(q);
  MarkWorldDirty();
}

void Transform::MarkWorldDirty() {
  // A dirty transform has only dirty descendants (they recompute through it), and its
  // version already differs from any value a reader saw: reading the version recomputes
  // the transform and its ancestors, so a noted version always belongs to a clean one.
  if (dirty_) return;
  dirty_ = true;
  // Writes with no read between them grow the version once: from a clean transform at version 4,
  // two SetLocalPosition calls give 5, as the second returns at the check above.
  ++worldVersion_;
  for (Object* child : object_->children()) child->transform().MarkWorldDirty();
}

void Transform::Recompute() const {
  if (!dirty_) return;
  // Applied right to left: scale, then rotation, then translation, so the scale acts along the
  // object's own axes.
  Mat4 local =
      glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) * glm::scale(Mat4(1.0f), localScale_);
  if (Object* p = object_->parent()) {
    const Transform& pt = p->transform();
    // The parent's getters recompute the parent first if it is dirty, so one read cleans the chain
    // of dirty ancestors too.
    world_ = pt.localToWorld() * local;
    worldRotation_ = glm::normalize(pt.rotation() * localRotation_);
    worldScale_ = pt.lossyScale() * localScale_;
  } else {
    world_ = local;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  worldPosition_ = Vec3(world_[3]);
  dirty_ = false;
}

Vec3 Transform::position() const {
  Recompute();
  return worldPosition_;
}
Quat Transform::rotation() const {
  Recompute();
  return worldRotation_;
}
Vec3 Transform::lossyScale() const {
  Recompute();
  return worldScale_;
}
const Mat4& Transform::localToWorld() const {
  Recompute();
  return world_;
}
Mat4 Transform::worldToLocal() const { return glm::inverse(localToWorld()); }

// With a parent at x = 10, unrotated and unscaled, a world x of 12 is stored as local x = 2.
void Transform::SetPosition(Vec3 p) {
  if (Object* parent = object_->parent())
    localPosition_ = Vec3(parent->transform().worldToLocal() * Vec4(p, 1.0f));
  else
    localPosition_ = p;
  MarkWorldDirty();
}

void Transform::SetRotation(Quat q) {
  q = glm::normalize(q);
  if (Object* parent = object_->parent())
    localRotation_ = glm::normalize(glm::inverse(parent->transform().rotation()) * q);
  else
    localRotation_ = q;
  MarkWorldDirty();
}

void Transform::SetPose(Vec3 p, Quat q) {
  q = glm::normalize(q);
  if (Object* parent = object_->parent()) {
    const Transform& pt = parent->transform();
    localPosition_ = Vec3(pt.worldToLocal() * Vec4(p, 1.0f));
    localRotation_ = glm::normalize(glm::inverse(pt.rotation()) * q);
  } else {
    localPosition_ = p;
    localRotation_ = q;
  }
  MarkWorldDirty();
}

Vec3 Transform::TransformPoint(Vec3 local) const { return Vec3(localToWorld() * Vec4(local, 1.0f)); }
Vec3 Transform::InverseTransformPoint(Vec3 world) const { return Vec3(worldToLocal() * Vec4(world, 1.0f)); }
Vec3 Transform::TransformDirection(Vec3 local) const { return rotation() * local; }

}  // namespace zem
