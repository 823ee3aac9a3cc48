#include "game/flow/zem_storage.hpp"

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

void RegisterGameFlowStateTypes(zem::data::Registry& registry) { registry.Register<Zem_Storage>(); }
