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
  // Framing for screens wider than the one the scene was laid out for. Above designAspect
  // (width / height; 0: off) the view narrows, so what filled that screen's width keeps
  // filling the width, until it is maxZoom times closer; from there on the height frames it
  // (a landscape window shows the room as tall as it can, with the sides left over).
  float designAspect = 0;
  float maxZoom = 1;

  // How many times closer the view is than fieldOfView (or orthographicSize) alone gives:
  // 1 at designAspect and narrower, at most maxZoom.
  float zoom() const;
  // The vertical field of view drawn at the current aspect, degrees.
  float effectiveFieldOfView() const;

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
  // Hemisphere ambient: `ambient` on surfaces facing up, groundAmbient on those facing down,
  // blended between (equal colours: a flat ambient).
  Color ambient{0.35f, 0.35f, 0.4f, 1.0f};
  Color groundAmbient{0.35f, 0.35f, 0.4f, 1.0f};
  // A second light without shadows from another side, travelling along fillDirection
  // (world space; black: none).
  Color fillColor{0, 0, 0, 1};
  Vec3 fillDirection{-0.5f, -0.35f, 0.8f};
  // Shadows of this light (the key light) on lit meshes, from a shadow map: how much of the
  // key light a shadow takes away (0..1), and how far its edge is softened, in shadow-map
  // texels.
  bool shadows = true;
  float shadowStrength = 0.7f;
  float shadowSoftness = 1.5f;
  // Direction the light travels: the object's forward axis.
  Vec3 direction() const;
};

}  // namespace zem
