#include "services/overlay/vorbel_oskin_manager.hpp"

#include <exception>

#include "services/core/vorbel_analytics_manager.hpp"

namespace VorbelSDK {

void VorbelOskinManager::Describe(zem::data::TypeBuilder<VorbelOskinManager>& t) {
  DescribeBase(t);
  t.EnumField("overlaySide", &VorbelOskinManager::overlaySide, OverlaySideNames());
  t.Field("overlayPadding", &VorbelOskinManager::overlayPadding);
  t.Field("initializeByDefault", &VorbelOskinManager::initializeByDefault);
  t.Method("Initialize", &VorbelOskinManager::Initialize);
}

void VorbelOskinManager::OnAwake() {
  if (initializeByDefault) Initialize();
}

void VorbelOskinManager::OnOskinEvent(const std::string& eventName) {
  VorbelAnalyticsManager::GenericProgression("Oskin", eventName);
}

void VorbelOskinManager::Initialize() {
  const char* step = "setting the overlay side";
  try {
    // The first call creates the overlay's instance: off Android it fails here.
    Oskin::SetOverlaySide(overlaySide);
    step = "setting the top padding";
    Oskin::SetOverlayTopPadding(overlayPadding);
    step = "subscribing to the overlay's events";
    Oskin::SubscribeToEvents(&VorbelOskinManager::OnOskinEvent);
    step = "launching the overlay";
    Oskin::Launch();  // its result is not needed; it never throws
  } catch (const std::exception& e) {
    Error(std::string("Initialize: ") + step + " failed, so the overlay is not started: " + e.what());
    return;
  } catch (...) {
    Error(std::string("Initialize: ") + step + " failed, so the overlay is not started");
    return;
  }
  object().SetSurviveSceneLoads(true);
  detail::CheckSurvivesAsRoot(object(), className);
}

}  // namespace VorbelSDK
