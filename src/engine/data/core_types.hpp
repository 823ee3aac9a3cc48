#pragma once
// Scene fields of the engine's own components (Camera, Light, MeshRenderer, Outline,
// OutlineRenderer, ParticleSystem). Registry::Global() registers them on first use.
#include "engine/data/registry.hpp"

namespace zem::data {

void RegisterCoreTypes(Registry& registry);

}  // namespace zem::data
