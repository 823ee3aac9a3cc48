/*
 * Fills the given registry group by group, the engine's types before the game's, handing most of
 * the work to one registration function per area and adding four flow components itself.
 */
#include "game/game_types.hpp"

#include "engine/data/core_types.hpp"
#include "engine/data/registry.hpp"
#include "engine/paint/paint_types.hpp"
#include "engine/physics/physics_types.hpp"
#include "engine/text/text_types.hpp"
#include "engine/ui/ui_types.hpp"
#include "game/flow/zem_drop_help.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/flow/zem_walls_back.hpp"
#include "game/flow/zem_walls_fade.hpp"
#include "game/objects/game_object_types.hpp"
#include "game/ui/game_ui_types.hpp"

void RegisterGameTypes(zem::data::Registry& registry) {
  zem::data::RegisterCoreTypes(registry);
  zem::RegisterPhysicsTypes(registry);
  zem::RegisterPaintTypes(registry);
  zem::RegisterUiTypes(registry);
  zem::RegisterTextTypes(registry);
  RegisterGameObjectTypes(registry);
  RegisterGameUiTypes(registry);
  RegisterGameFlowStateTypes(registry);
  // These four are named one by one, so another component outside the group functions needs its
  // own line here.
  registry.Register<Zem_Main>();
  registry.Register<Zem_DropHelp>();
  registry.Register<Zem_WallsBack>();
  registry.Register<Zem_WallsFade>();
}
