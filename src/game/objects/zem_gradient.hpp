#pragma once
// The backdrop: a 10 × 10 plane (local X–Z) that is a child of the camera, 990 units in front
// of it, sized every frame to fill the camera's whole view. Its height is fixed when it
// first runs; its width follows the camera's aspect ratio.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Camera;
}  // namespace zem

class Zem_Gradient : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Gradient);
  static void Describe(zem::data::TypeBuilder<Zem_Gradient>& t);

  void OnCreate() override;  // renderer on, local position (0, 0, 990)
  void OnStart() override;   // height = half the view height at the plane's distance / 5
  void OnFrame() override;   // local scale (height × aspect, 1, height)

  zem::Camera* plane_camera = nullptr;  // required scene reference
  float height = 0;
};
