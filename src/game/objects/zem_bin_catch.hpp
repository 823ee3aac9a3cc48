#pragma once
// The part of a bin's catch area that matches what a player sees as "over the bin". A held
// item floats at about _HEIGHT. Seen from the camera, the place at that height that covers
// the bin's mouth on screen lies towards the camera, not straight above the bin (and often
// beyond the room's front edge, where a held item cannot go); and a finger put on the mouth
// meets the drag plane (below the mouth) a little beyond it, which is where the floor under
// the held item then is. This component gives the bin a second trigger box at _HEIGHT that
// spans both: from where the main camera's line of sight through the mouth meets _HEIGHT,
// over straight above the mouth (the bin's landing-effect position), to where that line meets
// the drag plane's height, padded by _SIZE (world units), and keeps it there as the camera or
// the bin moves. Contacts with it reach the bin like those with its own collider, so an item
// held over the mouth on screen, or held with the finger on the mouth, flies in. Without a
// camera, or with the camera below those heights, the box stands on the mouth; without a drag
// plane in the scene the far end is straight above the mouth. The box is added when the
// component starts.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class BoxCollider;
}

class Zem_BinCatch : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_BinCatch);
  static void Describe(zem::data::TypeBuilder<Zem_BinCatch>& t);

  float _HEIGHT = 5.4f;
  zem::Vec3 _SIZE{0.9f, 2.4f, 0.9f};

  // Where the line of sight through the mouth meets _HEIGHT, as last placed (world units).
  zem::Vec3 sightPoint() const { return centre_; }
  zem::BoxCollider* area() const { return area_; }

  void OnStart() override;
  void OnPhysicsStep() override { Place(); }

 private:
  void Place();
  zem::BoxCollider* area_ = nullptr;
  zem::Vec3 centre_{0};
  float planeHeight_ = 0;
  bool plane_ = false;
};
