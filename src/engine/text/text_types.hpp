#pragma once
// Scene fields of the typewriter text component.
#include "engine/data/registry.hpp"

namespace zem {

void RegisterTextTypes(data::Registry& registry);

}  // namespace zem
