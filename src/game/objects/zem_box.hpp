#pragma once
// The bin: hidden until the trash stage starts, catches every trash item that touches it
// (the item flies to the landing effect's position), bursts and shakes on each landing, and
// destroys its own object when the furniture stage starts.
// Its object carries a MeshRenderer (shown and hidden here) and a collider.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class MeshRenderer;
class ParticleSystem;
}  // namespace zem

class Zem_Box : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Box);
  static void Describe(zem::data::TypeBuilder<Zem_Box>& t);

  // Landing effect; its world position is the end of every drop arc (the bin's mouth).
  zem::ParticleSystem* _PART = nullptr;  // required scene reference

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnContactBegin(const zem::Contact& contact) override;

  // Hub handlers.
  void OnStartTrash();
  void OnStartMove();
  void OnDrop();

 private:
  zem::MeshRenderer* Renderer() const;
  zem::Vec3 restScale_{1, 1, 1};
};
