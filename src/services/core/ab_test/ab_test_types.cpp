/*
 * Adds one component type to the caller's registry; its Describe supplies the scene fields.
 */
#include "services/core/ab_test/ab_test_types.hpp"

#include "engine/data/registry.hpp"
#include "services/core/ab_test/vorbel_ab_test_manager.hpp"

void RegisterABTestTypes(zem::data::Registry& registry) { registry.Register<VorbelSDK::VorbelABTestManager>(); }
