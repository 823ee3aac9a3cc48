#pragma once
// Cameras: perspective (vertical field of view) or orthographic; the aspect follows the
// engine's screen. Lives in core because the game converts points headless.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace zem {

struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};  // unit length
};

class Camera : public Component {
 public:
  ZEM_COMPONENT(Camera);

  float fieldOfView = 60.0f;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5.0f;  // half the view height, world units
  float nearClip = 0.3f;
  float farClip = 2000.0f;
  Color clearColor{0.1f, 0.1f, 0.12f, 1.0f};
  bool isMain = true;  // candidate for Camera::main()

  // The first enabled main camera of the current engine in creation order, or nullptr.
  static Camera* main();

  float aspect() const;  // screen width / height
  int pixelWidth() const;
  int pixelHeight() const;

  Mat4 viewMatrix() const;        // world → camera (camera looks along its local +Z)
  Mat4 projectionMatrix() const;  // camera → clip (OpenGL conventions)

  // Screen point in pixels (origin bottom-left, y up); z = distance along the view axis.
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // Ray from the camera through a screen point in pixels.
  Ray ScreenPointToRay(Vec2 pixel) const;

  void OnEnable() override;
  void OnDisable() override;
};

// A directional light with an ambient term; the renderer uses the first enabled one.
class Light : public Component {
 public:
  ZEM_COMPONENT(Light);
  Color color{1, 1, 1, 1};
  float intensity = 1.0f;
  Color ambient{0.35f, 0.35f, 0.4f, 1.0f};
  // Direction the light travels: the object's forward axis.
  Vec3 direction() const;
};

}  // namespace zem
