#pragma once
// Scene fields of the mesh-painting components.
#include "engine/data/registry.hpp"

namespace zem {

void RegisterPaintTypes(data::Registry& registry);

}  // namespace zem
