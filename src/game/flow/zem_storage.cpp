/*
 * Copies the two save fields to and from the default key-value store; the completed-room count has
 * no field and goes straight to the store.
 */
#include "game/flow/zem_storage.hpp"

#include <algorithm>
#include <cstdint>

#include "engine/data/registry.hpp"
#include "engine/store/store.hpp"

void Zem_Storage::Describe(zem::data::TypeBuilder<Zem_Storage>& t) {
  t.Field("repair_part", &Zem_Storage::repair_part, zem::data::Required);
}

void Zem_Storage::OnCreate() { code.Set(engine(), this); }

void Zem_Storage::Load() {
  auto& store = zem::KeyValueStore::Default();
  money = store.GetInt(MoneyKey(), 0);
  current_level = store.GetInt(CurrentLevelKey(), 0);
}

void Zem_Storage::Save() {
  auto& store = zem::KeyValueStore::Default();
  store.SetInt(MoneyKey(), money);
  store.SetInt(CurrentLevelKey(), current_level);
}

std::int32_t Zem_Storage::RoomsCompleted() const {
  // -1 marks an absent key, as SetRoomsCompleted stores nothing below 0. The fallback uses the
  // current_level field, so Load must come first: no key and level 4 gives 4.
  const std::int32_t rooms = zem::KeyValueStore::Default().GetInt(RoomsCompletedKey(), -1);
  return rooms >= 0 ? rooms : std::max<std::int32_t>(current_level, 0);
}

void Zem_Storage::SetRoomsCompleted(std::int32_t rooms) {
  zem::KeyValueStore::Default().SetInt(RoomsCompletedKey(), std::max<std::int32_t>(rooms, 0));
}

void RegisterGameFlowStateTypes(zem::data::Registry& registry) { registry.Register<Zem_Storage>(); }
