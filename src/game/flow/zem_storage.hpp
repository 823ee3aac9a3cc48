#pragma once
// The save data: the player's money and the level counter, kept in the per-device key-value
// store under "Zem_cleaner_004__money" and "Zem_cleaner_004__current_level". The component
// also carries the scene's repair burst that every repairable plays when its repair ends.
// One instance per scene, reachable through Zem_Storage::code once it has been created.
#include <cstdint>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/graphics.hpp"
#include "engine/data/registry.hpp"

class Zem_Storage : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Storage);
  static void Describe(zem::data::TypeBuilder<Zem_Storage>& t);

  // Reads both values; an absent key reads as 0. Nothing is validated here.
  void Load();
  // Writes money, then current_level. Values are durable once the store has them; there is
  // no separate flush.
  void Save();

  // Store keys: the version prefix followed by "_money" / "_current_level".
  std::string MoneyKey() const { return _game_ver + "_money"; }
  std::string CurrentLevelKey() const { return _game_ver + "_current_level"; }
  // The rooms the player has completed, counted on past the last template (the level counter
  // wraps there), under the version prefix followed by "_rooms_completed". Kept apart from
  // Load and Save, whose two keys keep their meaning.
  std::string RoomsCompletedKey() const { return _game_ver + "_rooms_completed"; }
  // The stored count; a player whose save data predates it has completed as many rooms as
  // the level counter says.
  std::int32_t RoomsCompleted() const;
  // Stores the count (a negative one as 0).
  void SetRoomsCompleted(std::int32_t rooms);

  std::int32_t money = 0;
  std::int32_t current_level = 0;
  zem::ParticleSystem* repair_part = nullptr;  // required scene reference

  // The instance of the current engine, set when it is created; reads nullptr once that
  // instance is destroyed (the game itself never destroys it) and in a new engine.
  static inline zem::StaticRef<Zem_Storage> code;

  void OnCreate() override;

 private:
  // A build with another prefix starts from fresh save data and leaves the old keys alone.
  std::string _game_ver = "Zem_cleaner_004_";
};

// Registers Zem_Storage and its scene field (repair_part).
void RegisterGameFlowStateTypes(zem::data::Registry& registry);
