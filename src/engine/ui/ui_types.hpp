#pragma once
// Scene fields of the UI widgets (Canvas, RectTransform, Image, Text, CanvasGroup, Button,
// Toggle, Dropdown, InputField). The program and tests call this once on the registry the
// loader uses.
#include "engine/data/registry.hpp"

namespace zem {

void RegisterUiTypes(data::Registry& registry);

}  // namespace zem
