/*
 * Adds the stage components to the registry under their own types, so that scene data can create
 * them; a new stage component needs its include and its line here.
 */
#include "game/objects/game_object_types.hpp"

#include "engine/data/registry.hpp"
#include "game/objects/zem_bin_catch.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_brush.hpp"
#include "game/objects/zem_brush_fx.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_drag.hpp"
#include "game/objects/zem_gradient.hpp"
#include "game/objects/zem_help_outline.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_part_level.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_room.hpp"
#include "game/objects/zem_trash.hpp"

void RegisterGameObjectTypes(zem::data::Registry& registry) {
  registry.Register<Zem_Trash>();
  registry.Register<Zem_Drag>();
  registry.Register<Zem_Box>();
  registry.Register<Zem_HitTarget>();
  registry.Register<Zem_Repair>();
  // Has no Describe and so offers no fields to scene data, unlike Zem_Box, whose Describe marks
  // _PART as required.
  registry.Register<Zem_Brush>();
  registry.Register<Zem_Dirty>();
  registry.Register<Zem_Wall>();
  registry.Register<Zem_UpHitTarget>();
  registry.Register<Zem_PartLevel>();
  registry.Register<Zem_Gradient>();
  registry.Register<Zem_Room>();
  registry.Register<Zem_HelpOutline>();
  registry.Register<Zem_BrushFx>();
  // Scene data sets just _HEIGHT and _SIZE; the component adds its trigger collider itself when it
  // starts.
  registry.Register<Zem_BinCatch>();
}
