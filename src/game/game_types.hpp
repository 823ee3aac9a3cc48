#pragma once
// Registers every component type the game's scenes use: the engine's own (cameras, meshes,
// particles, physics, paint, UI, typewriter text) and the game's (stage objects, interface,
// save data, level controller). Calling it again re-registers the same types harmlessly.
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterGameTypes(zem::data::Registry& registry);
