/*
 * Passes the component types of the services to the engine's registry, keeping no state of its
 * own; a further service component needs its header and a Register line here.
 */
#include "services/core/service_types.hpp"

#include "engine/data/registry.hpp"
#include "services/core/vorbel_analytics_manager.hpp"
#include "services/core/vorbel_records.hpp"
#include "services/core/vorbel_session_manager.hpp"
#include "services/overlay/vorbel_oskin_manager.hpp"

void RegisterServiceTypes(zem::data::Registry& registry) {
  registry.Register<VorbelSDK::VorbelAnalyticsManager>();
  registry.Register<VorbelSDK::VorbelSessionManager>();
  registry.Register<VorbelSDK::FacebookAdditionalFlag>();
  registry.Register<VorbelSDK::VorbelOskinManager>();
}
