#pragma once
// Registers the overlay manager's component type with its scene fields. Calling it again does
// nothing more.
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterOverlayTypes(zem::data::Registry& registry);
