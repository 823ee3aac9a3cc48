/*
 * Passes the overlay manager's type to the data registry, nothing else.
 */
#include "services/overlay/overlay_types.hpp"

#include "engine/data/registry.hpp"
#include "services/overlay/vorbel_oskin_manager.hpp"

void RegisterOverlayTypes(zem::data::Registry& registry) { registry.Register<VorbelSDK::VorbelOskinManager>(); }
