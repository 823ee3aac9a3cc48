/*
 * Takes a touched item through lift, hold and release, while the item switches its own physics at
 * each step. The lift's completion makes the item ready, and until then Move has no effect on it.
 * The item is looked up afresh at each use, since it may be destroyed in between.
 */
#include "game/objects/zem_drag.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/physics/physics.hpp"
#include "engine/tween/tween.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_trash.hpp"

namespace {
constexpr float kLift = 5.0f;       // how far a taken item rises
constexpr float kMaxHeight = 8.0f;  // and never above this world height
constexpr float kLiftTime = 0.05f;  // seconds
}  // namespace

void Zem_Drag::Describe(zem::data::TypeBuilder<Zem_Drag>& t) { t.Field("_HIT", &Zem_Drag::_HIT, zem::data::Required); }

void Zem_Drag::OnStart() {
  _joint = object().GetComponent<zem::FixedJoint>();
  if (_HIT) _start_pos = _HIT->transform().position();
}

Zem_Trash* Zem_Drag::trash() const { return _trash.Get(); }

void Zem_Drag::StartDrag(Zem_Trash* item) {
  if (!item) return;
  const float y = item->transform().position().y;
  zem::Log::Info("start");
  _trash = item;
  item->StartDrag();
  zem::Transform& tf = item->transform();
  zem::Tween::Kill(engine(), &tf);
  // From y = 1 the item rises to 6; from y = 4 it stops at 8, not 9.
  zem::Tween::MoveY(tf, std::min(y + kLift, kMaxHeight), kLiftTime, [this] {
    zem::Log::Info("ready");
    if (Zem_Trash* held = trash()) held->Ready();
  });
}

void Zem_Drag::Move(zem::Vec3 direction) {
  if (Zem_Trash* held = trash()) held->Move({direction.x, 0, direction.z});
}

void Zem_Drag::Free() {
  zem::Log::Info("free");
  // This also kills the item's tweens, so letting go during the lift keeps Ready from running
  // later and switching gravity off again.
  if (Zem_Trash* held = trash()) held->Free();
  if (_joint) _joint->SetConnectedBody(nullptr);
  if (_HIT) _HIT->transform().SetPosition(_start_pos);
}
