/*
 * Registers the privacy manager and its screens with the type registry, so a caller needs only
 * this one function.
 */
#include "services/consent/privacy/privacy_types.hpp"

#include "engine/data/registry.hpp"
#include "services/consent/privacy/vorbel_privacy_manager.hpp"
#include "services/consent/privacy/vorbel_privacy_ui.hpp"

void RegisterPrivacyTypes(zem::data::Registry& registry) {
  registry.Register<VorbelSDK::VorbelPrivacyManager>();
  registry.Register<VorbelSDK::VorbelPrivacyUI>();
}
