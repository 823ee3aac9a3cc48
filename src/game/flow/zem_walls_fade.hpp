#pragma once
// The room opening up: when the wash stage starts the level controller has just switched the
// walls off, and this component lets the player see them go. It copies what the walls draw
// (their mesh renderers, at their world poses, nothing else: no collider, no Zem_Wall) into
// a top-level object of its own and fades that copy out over _TIME seconds of scaled time,
// sinking it a little, then destroys it. The walls themselves stay off from the first step of
// the stage; the copy only draws. It sits on the level controller's object.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class MeshRenderer;
class Object;
}  // namespace zem

class Zem_WallsFade : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_WallsFade);
  static void Describe(zem::data::TypeBuilder<Zem_WallsFade>& t);

  float _TIME = 0.4f;  // seconds; 0 or less: the walls go at once, as without this component

  // The copy being faded, or nullptr.
  zem::Object* fading() const { return copy_.Get(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void OnStartWash();
  void End();

  struct Piece {
    zem::Ref<zem::MeshRenderer> renderer;
    float alpha = 1;   // the wall's own
    float height = 0;  // world height of the piece at the start
  };
  zem::Ref<zem::Object> copy_;
  std::vector<Piece> pieces_;
  float elapsed_ = 0;
};
