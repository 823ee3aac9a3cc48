#include "services/overlay/vorbel_oskin_manager.hpp"

#include <exception>
#include <mutex>

#include "sdk/analytics/analytics_sdk.hpp"

namespace VorbelSDK {

namespace {
// Where overlay events go (see the header): set on the main thread, read on the plug-in's.
std::mutex gEventsMutex;
zem::sdk::AnalyticsSdk* gEventsTo = nullptr;
const VorbelOskinManager* gEventsOwner = nullptr;
}  // namespace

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
  std::lock_guard lock(gEventsMutex);  // the manager's going waits for an event being written
  if (gEventsTo)
    gEventsTo->AddProgressionEvent(zem::sdk::ProgressionStatus::Complete, "Oskin", eventName, std::nullopt,
                                   std::nullopt);
}

void VorbelOskinManager::OnDestroy() {
  std::lock_guard lock(gEventsMutex);
  if (gEventsOwner != this) return;
  gEventsTo = nullptr;
  gEventsOwner = nullptr;
}

void VorbelOskinManager::Initialize() {
  const char* step = "setting the overlay side";
  try {
    // The first call creates the overlay's instance: off Android it fails here.
    Oskin::SetOverlaySide(overlaySide);
    step = "setting the top padding";
    Oskin::SetOverlayTopPadding(overlayPadding);
    step = "subscribing to the overlay's events";
    {
      std::lock_guard lock(gEventsMutex);
      gEventsTo = &zem::sdk::Analytics::Of(engine());
      gEventsOwner = this;
    }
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
