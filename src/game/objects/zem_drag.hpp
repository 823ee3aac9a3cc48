#pragma once
// The drag rig: touch control hands it the touched trash item, then feeds it finger steps
// once per physics step; the rig lifts the item, steers it in the horizontal plane and lets
// it go. Its object carries a FixedJoint and a Rigidbody that the rig never moves.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class FixedJoint;
}  // namespace zem

class Zem_HitTarget;
class Zem_Trash;

class Zem_Drag : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Drag);
  static void Describe(zem::data::TypeBuilder<Zem_Drag>& t);

  // Logs "start", takes the item and lifts it to min(y + 5, 8) over 0.05 s; when the lift
  // completes it logs "ready" and the item is held. A lift killed earlier never readies it.
  void StartDrag(Zem_Trash* item);
  // Passes (direction.x, 0, direction.z) to the held item's Move.
  void Move(zem::Vec3 direction);
  // Logs "free", lets the item go (when it still exists), clears the joint's connected body
  // and puts the drag plane back where it was when the rig first ran.
  void Free();

  // The item handed over by the last StartDrag, or nullptr once that item is gone.
  Zem_Trash* trash() const;

  void OnStart() override;

  Zem_HitTarget* _HIT = nullptr;  // required scene reference: the drag plane

 private:
  zem::FixedJoint* _joint = nullptr;
  zem::Ref<Zem_Trash> _trash;  // never cleared; reads nullptr once the item is gone
  zem::Vec3 _start_pos{0};
};
