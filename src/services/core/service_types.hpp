#pragma once
// Registers the component types of the publisher services (the analytics manager, the
// session tracker, the overlay manager, the marker components) with their scene fields.
// Calling it again re-registers the same types harmlessly.
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterServiceTypes(zem::data::Registry& registry);
