#include "game/objects/zem_room.hpp"

#include <cmath>
#include <string>

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics.hpp"
#include "game/objects/zem_trash.hpp"

namespace {
// How far below the floor's top an item's centre may be before it counts as fallen through:
// every resting item has its centre above the floor, one pressed into it only a little below.
constexpr float kBelowFloor = 0.5f;
}  // namespace

void Zem_Room::Describe(zem::data::TypeBuilder<Zem_Room>& t) {
  t.Field("_FLOOR_SIZE", &Zem_Room::_FLOOR_SIZE, zem::data::Required).Validate([](const Zem_Room& r) -> std::string {
    if (r._FLOOR_SIZE.x > 0 && r._FLOOR_SIZE.y > 0) return {};
    return "_FLOOR_SIZE: expected a width and a depth above 0, found " + std::to_string(r._FLOOR_SIZE.x) + " by " +
           std::to_string(r._FLOOR_SIZE.y);
  });
}

bool Zem_Room::Contains(zem::Vec3 world) const {
  const zem::Vec3 p = transform().InverseTransformPoint(world);
  // Written so that a non-finite point is outside.
  return std::fabs(p.x) <= _FLOOR_SIZE.x * 0.5f && std::fabs(p.z) <= _FLOOR_SIZE.y * 0.5f && p.y >= -kBelowFloor;
}

void Zem_Room::OnStart() {
  const zem::Object* level = &object();
  while (level->parent()) level = level->parent();
  items_.clear();
  for (Zem_Trash* item : level->GetComponentsInChildren<Zem_Trash>()) {
    const zem::Transform& tf = item->transform();
    items_.push_back({item, tf.position(), tf.rotation()});
  }
}

void Zem_Room::OnPhysicsStep() {
  for (const Watched& w : items_) {
    Zem_Trash* item = w.item.Get();
    if (!item || Contains(item->transform().position())) continue;
    const zem::Rigidbody* rb = item->object().GetComponent<zem::Rigidbody>();
    if (rb && rb->isKinematic()) continue;
    PutBack(*item, w);
  }
}

void Zem_Room::PutBack(Zem_Trash& item, const Watched& home) {
  zem::Log::Warning("Zem_Room: " + item.object().name() + " left the room; it is put back where it lay",
                    &item.object());
  if (auto* rb = item.object().GetComponent<zem::Rigidbody>()) {
    rb->SetVelocity({0, 0, 0});
    rb->SetAngularVelocity({0, 0, 0});
  }
  item.transform().SetPose(home.position, home.rotation);
}
