/*
 * Keeps enabled cameras in the engine's SceneGraphics list and converts between world space and
 * screen pixels. Screen size and zoom are read anew at each call, so a resize takes effect at
 * once. Projection and picking rays share the same zoom, which keeps a drawn point and the ray
 * through its pixel in agreement.
 */
#include "engine/core/camera.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"

namespace zem {

Camera* Camera::main() {
  Engine* e = StaticEngine();
  auto* g = e ? e->GetSystem<SceneGraphics>() : nullptr;
  if (!g) return nullptr;
  for (Camera* c : g->cameras)
    if (c->isMain && c->object().IsAlive()) return c;
  return nullptr;
}

void Camera::OnEnable() { engine().System<SceneGraphics>().cameras.push_back(this); }
void Camera::OnDisable() { SceneGraphics::Remove(engine().System<SceneGraphics>().cameras, this); }

float Camera::aspect() const { return engine().screen.aspect(); }
int Camera::pixelWidth() const { return engine().screen.width; }
int Camera::pixelHeight() const { return engine().screen.height; }

float Camera::zoom() const {
  // The negated comparisons also turn away NaN, leaving the view unzoomed.
  if (!(designAspect > 0) || !std::isfinite(designAspect) || !(maxZoom > 1)) return 1.0f;
  const float z = aspect() / designAspect;
  if (!std::isfinite(z)) return 1.0f;
  // With designAspect 0.5 and maxZoom 2, an aspect of 0.75 gives 1.5, and 1.8 gives 3.6, held to
  // 2.
  return std::clamp(z, 1.0f, std::isfinite(maxZoom) ? maxZoom : 1.0f);
}

float Camera::effectiveFieldOfView() const {
  const float z = zoom();
  if (z == 1.0f) return fieldOfView;
  // Zoom divides the tangent, not the angle, since visible size goes with the tangent: 60 degrees
  // at zoom 2 becomes about 32.2, not 30.
  return 2.0f * std::atan(std::tan(fieldOfView * 0.5f * kDeg2Rad) / z) * kRad2Deg;
}

Mat4 Camera::viewMatrix() const {
  const Transform& t = transform();
  // Built from position and rotation alone, so the object's scale does not distort the view.
  Mat4 rigid = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  return glm::inverse(rigid);
}

Mat4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic) {
    float h = orthographicSize / zoom();
    return glm::orthoLH_NO(-h * a, h * a, -h, h, nearClip, farClip);
  }
  return glm::perspectiveLH_NO(effectiveFieldOfView() * kDeg2Rad, a, nearClip, farClip);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec4 view = viewMatrix() * Vec4(world, 1.0f);
  Vec4 clip = projectionMatrix() * view;
  // In perspective, w is the depth, so a point level with the camera has no screen position.
  // Points behind it still get x and y, with a negative z to tell them apart.
  if (std::abs(clip.w) < 1e-12f) return {0, 0, view.z};
  Vec3 ndc = Vec3(clip) / clip.w;
  return {(ndc.x * 0.5f + 0.5f) * float(pixelWidth()), (ndc.y * 0.5f + 0.5f) * float(pixelHeight()), view.z};
}

Ray Camera::ScreenPointToRay(Vec2 pixel) const {
  const Transform& t = transform();
  // At least 1, so an empty screen does not divide by zero.
  float w = float(std::max(pixelWidth(), 1)), h = float(std::max(pixelHeight(), 1));
  float nx = pixel.x / w * 2.0f - 1.0f;
  float ny = pixel.y / h * 2.0f - 1.0f;
  Vec3 right = t.right(), up = t.up(), fwd = t.forward();
  Ray ray;
  if (orthographic) {
    float hh = orthographicSize / zoom();
    ray.origin = t.position() + right * (nx * hh * aspect()) + up * (ny * hh) + fwd * nearClip;
    ray.direction = fwd;
  } else {
    float ty = std::tan(effectiveFieldOfView() * 0.5f * kDeg2Rad);
    // Before normalising, the forward part is 1, which is why the sideways parts are plain
    // tangents.
    Vec3 dir = glm::normalize(right * (nx * ty * aspect()) + up * (ny * ty) + fwd);
    // Start on the near plane, as players' rays do in component engines.
    ray.origin = t.position() + dir * (nearClip / glm::dot(dir, fwd));
    ray.direction = dir;
  }
  return ray;
}

Vec3 Light::direction() const { return transform().forward(); }

}  // namespace zem
