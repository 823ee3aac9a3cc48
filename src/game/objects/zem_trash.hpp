#pragma once
// A trash item: a physical object that can be held (floating, steered by velocity), let go
// (falling under gravity) or dropped into the bin (a scripted arc, then removal). When its
// arc ends it sends "trash" / "drop" to the hub and destroys its own object.
// Its object carries a Rigidbody and a Collider, taken when the component first runs.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"

namespace zem {
class Rigidbody;
class Collider;
}  // namespace zem

class Zem_Trash : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Trash);

  // Body kinematic while the drag rig lifts the item.
  void StartDrag();
  // Held: non-kinematic with gravity off, so velocity steers it.
  void Ready();
  // Let go: gravity on; the lift or the arc's spin is killed without completing.
  void Free();
  // Steers a held item by a world step (cut to length 2) within one physics step by setting
  // its velocity to step / delta time. Does nothing unless the item is held.
  void Move(zem::Vec3 delta);
  // Starts the arc into the bin ending at the world point dist, at 15 units per second with
  // a 2-unit bulge and a random spin. Reports "drop" at once when the item is already there.
  void Drop(zem::Vec3 dist);

  bool ready() const { return _ready; }

  void OnStart() override;

 private:
  zem::Routine CRDrop(float time);
  void IDo(const std::string& act);
  void TakeParts();

  zem::Rigidbody* _rb = nullptr;
  zem::Collider* _cd = nullptr;
  zem::Vec3 _start{0};
  zem::Vec3 _fin{0};
  bool _ready = false;
  std::string _module = "trash";
  bool partsMissingSaid_ = false;
};
