#pragma once
// The room of a level: the floor that every trash item must stay over. The level data walls
// the room in with invisible barriers a held item cannot cross; this component is the safety
// net behind them. Once per physics step it puts every trash item of its level that has left
// the room (beyond the floor's edge, or below the floor) back where it lay when the level was
// built, at rest, so the player can always reach it and the trash stage can always be finished.
//
// The floor is _FLOOR_SIZE (width along the object's x, depth along its z) centred on this
// object, its top at the object's height; the room reaches up without limit. "Its level" is
// the object's topmost ancestor; the items are that level's active Zem_Trash when this
// component starts. Items that are kinematic (being lifted, or flying into the bin) follow
// their own script and are left alone. Main thread only.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"

class Zem_Trash;

class Zem_Room : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Room);
  static void Describe(zem::data::TypeBuilder<Zem_Room>& t);

  // Required scene field: width and depth of the floor, both above 0.
  zem::Vec2 _FLOOR_SIZE{0, 0};

  // Whether a world point is over the floor and not below it.
  bool Contains(zem::Vec3 world) const;

  void OnStart() override;
  void OnPhysicsStep() override;

 private:
  struct Watched {
    zem::Ref<Zem_Trash> item;
    zem::Vec3 position{0};
    zem::Quat rotation{1, 0, 0, 0};
  };
  void PutBack(Zem_Trash& item, const Watched& home);

  std::vector<Watched> items_;
};
