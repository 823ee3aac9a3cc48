#pragma once
// The part of a bin's catch area that matches what a player sees as "over the bin". A held
// item floats at about _HEIGHT; seen from the camera, the place at that height that covers
// the bin's mouth on screen lies towards the camera, not straight above the bin (and often
// beyond the room's front edge, where a held item cannot go). This component gives the bin a
// second trigger box at that height, spanning from straight above the mouth (the bin's
// landing-effect position) to where the main camera's line of sight through the mouth meets
// the height, padded by _SIZE (world units), and keeps it there as the camera or the bin
// moves. Contacts with it reach the bin like those with its own collider, so an item held
// over the mouth on screen flies in. Without a camera, or with the camera below that height,
// the box stands on the mouth. The box is added when the component starts.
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
};
