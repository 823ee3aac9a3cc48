#pragma once
// Registers the stage objects for scene data, each by its own name with its scene fields:
// Zem_Trash, Zem_Drag (_HIT), Zem_Box (_PART), Zem_HitTarget, Zem_Repair (_NEW_ONE),
// Zem_Brush, Zem_Dirty (_IS_PHYSIC, _MAX_CNT), Zem_Wall, Zem_UpHitTarget, Zem_PartLevel,
// Zem_Gradient (plane_camera). Required references are rejected by the loader when absent.
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterGameObjectTypes(zem::data::Registry& registry);
