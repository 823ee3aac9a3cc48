#pragma once
// Registers the component types of the advertising services (the ad manager, the standalone
// attribution start-up) with their scene fields. Calling it again does nothing more.
namespace zem::data {
class Registry;
}  // namespace zem::data

void RegisterAdsTypes(zem::data::Registry& registry);
