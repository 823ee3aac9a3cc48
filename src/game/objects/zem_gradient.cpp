/*
 * Keeps a background plane filling the camera's view: the height factor is worked out once at
 * start, and the width follows the aspect ratio each frame.
 */
#include "game/objects/zem_gradient.hpp"

#include <cmath>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"

namespace {
constexpr float kDistance = 990.0f;  // in front of the camera, inside its far plane
constexpr float kHalfSide = 5.0f;    // half the side of the 10-unit plane mesh
}  // namespace

void Zem_Gradient::Describe(zem::data::TypeBuilder<Zem_Gradient>& t) {
  t.Field("plane_camera", &Zem_Gradient::plane_camera, zem::data::Required);
}

void Zem_Gradient::OnCreate() {
  if (auto* r = object().GetComponent<zem::MeshRenderer>()) r->SetEnabled(true);
  // Must come before OnStart, which reads this z to size the plane for a perspective camera.
  transform().SetLocalPosition({0, 0, kDistance});
}

void Zem_Gradient::OnStart() {
  if (!plane_camera) return;
  // Half the view's height at the plane. An orthographic size of 10 gives a height factor of 2,
  // which makes the 10-unit mesh 20 units tall.
  float h = 0;
  if (plane_camera->orthographic)
    h = plane_camera->orthographicSize;
  else
    h = std::tan(plane_camera->fieldOfView * 0.5f * zem::kPi / 180.0f) * transform().localPosition().z;
  height = h / kHalfSide;
}

void Zem_Gradient::OnFrame() {
  if (!plane_camera) return;
  transform().SetLocalScale({height * plane_camera->aspect(), 1.0f, height});
}
