/*
 * Hands two component types to the given registry, the manager first, and keeps no state itself.
 */
#include "services/ads/ads_types.hpp"

#include "engine/data/registry.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/ads/vorbel_attribution_startup.hpp"

void RegisterAdsTypes(zem::data::Registry& registry) {
  registry.Register<VorbelSDK::VorbelAdvertisingManager>();
  registry.Register<VorbelSDK::VorbelAttributionStartup>();
}
