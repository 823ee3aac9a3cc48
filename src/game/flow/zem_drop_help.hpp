#pragma once
// Makes drops readable. On the level controller's object, for the level being played:
//  - a soft contact shadow on the ground under every trash item (held, falling or resting),
//    fainter and wider the higher the item is;
//  - a ring on the ground under the item being dragged, once it is lifted;
//  - the bin lit up (its renderers tinted towards _GLOW_COLOR) while the dragged item is
//    over its catch area (the footprint of the bin's trigger colliders, widened by the
//    item's size) and while an item flies into it.
// The shadows and the ring are unlit transparent planes with generated soft textures, made
// as children of the level instance when a level appears (so they go with it). The ground
// is the nearest solid collider below an item that is not trash. Nothing here changes how
// the game plays: it only reads the controller, the items and the bin. Main thread only.
#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class MeshRenderer;
class Object;
class Texture;
}  // namespace zem

class Zem_Box;
class Zem_Main;
class Zem_Trash;

class Zem_DropHelp : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_DropHelp);
  static void Describe(zem::data::TypeBuilder<Zem_DropHelp>& t);

  float _SHADOW_ALPHA = 0.55f;
  zem::Color _MARKER_COLOR{1, 1, 1, 0.9f};
  zem::Color _GLOW_COLOR{1.0f, 0.95f, 0.55f, 1};

  void OnFrame() override;
  void OnDisable() override;

  // For tools and tests: how lit up the bin is (0..1), and the shadow and ring objects.
  float glow() const { return glow_; }
  zem::Object* marker() const { return marker_.Get(); }
  zem::Object* ShadowOf(const Zem_Trash* item) const;

  // Soft disc and ring pictures (white, the shape in alpha), size × size texels.
  static zem::Texture ShadowTexture(int size);
  static zem::Texture RingTexture(int size);

 private:
  struct Tracked {
    zem::Ref<Zem_Trash> item;
    const Zem_Trash* key = nullptr;
    zem::Ref<zem::Object> shadow;
  };
  struct Tinted {
    zem::Ref<zem::MeshRenderer> renderer;
    zem::Color original;
  };

  void Rebuild(zem::Object* level);
  zem::Object& MakeDisc(zem::Object& level, const char* name, const std::shared_ptr<zem::Texture>& texture);
  void UpdateBin(Zem_Main& main, float dt);
  void Tint(float amount);

  zem::Ref<zem::Object> level_;
  std::vector<Tracked> tracked_;
  zem::Ref<zem::Object> marker_;
  zem::Ref<Zem_Box> bin_;
  std::vector<Tinted> tinted_;
  float glow_ = 0;
  std::shared_ptr<zem::Texture> shadowTexture_, ringTexture_;
};
