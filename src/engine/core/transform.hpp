#pragma once
// Local pose of a scene object (position, rotation, scale) with cached world values.
#include <cstdint>

#include "engine/core/math.hpp"

namespace zem {

class Object;

class Transform {
 public:
  explicit Transform(Object& owner) : object_(&owner) {}

  Object& object() const { return *object_; }

  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalPosition(Vec3 p);
  void SetLocalRotation(Quat q);
  void SetLocalScale(Vec3 s);
  void SetLocalPose(Vec3 p, Quat q);

  // World values, recomputed lazily when this transform or an ancestor changed.
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;  // product of local scales up the hierarchy (ignores skew)
  const Mat4& localToWorld() const;
  Mat4 worldToLocal() const;

  // Sets the world pose; the local values are derived through the parent.
  void SetPosition(Vec3 p);
  void SetRotation(Quat q);
  void SetPose(Vec3 p, Quat q);

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const;  // rotation only
  Vec3 forward() const { return TransformDirection({0, 0, 1}); }
  Vec3 up() const { return TransformDirection({0, 1, 0}); }
  Vec3 right() const { return TransformDirection({1, 0, 0}); }

  // Grows whenever the world pose of this transform may have changed (own or ancestor change).
  // Physics and rendering compare it with the value they last saw. Reading it brings the world
  // values up to date, so every later change to this transform or an ancestor grows it again,
  // also when nothing read the pose in between (a write straight after a reader noted it).
  std::uint64_t worldVersion() const {
    Recompute();
    return worldVersion_;
  }

  // Internal: the hierarchy calls this when the parent changes.
  void MarkWorldDirty();

 private:
  void Recompute() const;

  Object* object_;
  Vec3 localPosition_{0, 0, 0};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1, 1, 1};
  mutable bool dirty_ = true;
  mutable Mat4 world_{1.0f};
  mutable Vec3 worldPosition_{0, 0, 0};
  mutable Quat worldRotation_{1, 0, 0, 0};
  mutable Vec3 worldScale_{1, 1, 1};
  std::uint64_t worldVersion_ = 1;
};

}  // namespace zem
