#pragma once
namespace zem::data {
class Registry;
}

// Registers the privacy services' component types (the manager and its screens).
void RegisterPrivacyTypes(zem::data::Registry& registry);
