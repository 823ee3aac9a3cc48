#include "game/objects/game_object_types.hpp"

#include "engine/data/registry.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_brush.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_drag.hpp"
#include "game/objects/zem_gradient.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_part_level.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_room.hpp"
#include "game/objects/zem_trash.hpp"

void RegisterGameObjectTypes(zem::data::Registry& registry) {
  registry.Register<Zem_Trash>("Zem_Trash");
  registry.Register<Zem_Drag>("Zem_Drag");
  registry.Register<Zem_Box>("Zem_Box");
  registry.Register<Zem_HitTarget>("Zem_HitTarget");
  registry.Register<Zem_Repair>("Zem_Repair");
  registry.Register<Zem_Brush>("Zem_Brush");
  registry.Register<Zem_Dirty>("Zem_Dirty");
  registry.Register<Zem_Wall>("Zem_Wall");
  registry.Register<Zem_UpHitTarget>("Zem_UpHitTarget");
  registry.Register<Zem_PartLevel>("Zem_PartLevel");
  registry.Register<Zem_Gradient>("Zem_Gradient");
  registry.Register<Zem_Room>("Zem_Room");
}
