#pragma once
// Registers the A/B test manager's component type with its scene fields. Calling it again
// does nothing more.
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterABTestTypes(zem::data::Registry& registry);
