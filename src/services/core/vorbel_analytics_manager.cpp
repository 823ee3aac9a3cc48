/*
 * Forwards progress reports, design events and configuration reads to the analytics SDK, and
 * relays the SDK's configuration state as two events. The static calls look the SDK up each time
 * and do nothing, or give an empty answer, when there is no engine; the component's own methods
 * use the engine it belongs to. On creation the component subscribes to updates and starts a
 * routine that polls once a frame until the configuration text is long enough, then raises the
 * ready event and ends.
 */
#include "services/core/vorbel_analytics_manager.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace VorbelSDK {
namespace {

namespace sdk = zem::sdk;

// The current engine's analytics SDK, or nullptr with one error line naming the operation.
sdk::AnalyticsSdk* Sdk(const char* operation) {
  zem::Engine* engine = zem::StaticEngine();
  if (!engine) {
    zem::Log::Error(std::string("VorbelAnalyticsManager.") + operation + ": no engine; nothing is done");
    return nullptr;
  }
  return &sdk::Analytics::Of(*engine);
}

void Level(const char* operation, sdk::ProgressionStatus status, std::int32_t level, std::int32_t completion) {
  // Turns the sentinel into an absent score, so a completion of 0 is still sent as a score of 0.
  std::optional<int> score;
  if (completion != VorbelAnalyticsManager::kNoScore) score = completion;
  if (auto* a = Sdk(operation))
    a->AddProgressionEvent(status, std::to_string(level), std::nullopt, std::nullopt, score);
}

}  // namespace

void VorbelAnalyticsManager::StartLevel(std::int32_t level) {
  Level("StartLevel", sdk::ProgressionStatus::Start, level, kNoScore);
}

void VorbelAnalyticsManager::FinishLevel(std::int32_t level, std::int32_t completion) {
  Level("FinishLevel", sdk::ProgressionStatus::Complete, level, completion);
}

void VorbelAnalyticsManager::FailLevel(std::int32_t level, std::int32_t completion) {
  Level("FailLevel", sdk::ProgressionStatus::Fail, level, completion);
}

// Bypasses Level because the names are free text rather than a level number.
void VorbelAnalyticsManager::GenericProgression(const std::string& p0, const std::optional<std::string>& p1,
                                                const std::optional<std::string>& p2) {
  if (auto* a = Sdk("GenericProgression"))
    a->AddProgressionEvent(sdk::ProgressionStatus::Complete, p0, p1, p2, std::nullopt);
}

void VorbelAnalyticsManager::CustomTrackingEvent(const std::string& id, float value) {
  if (auto* a = Sdk("CustomTrackingEvent")) a->AddDesignEvent(id, value);
}

// --- start-up and remote configuration ----------------------------------------------------

bool VorbelAnalyticsManager::IsRemoteConfigsReady() {
  auto* a = Sdk("IsRemoteConfigsReady");
  return a && a->IsRemoteConfigsReady();
}

std::string VorbelAnalyticsManager::GetRemoteConfigsContentAsString() {
  auto* a = Sdk("GetRemoteConfigsContentAsString");
  return a ? a->GetRemoteConfigsContentAsString() : std::string();
}

std::optional<std::string> VorbelAnalyticsManager::GetRemoteConfigsValueAsString(const std::string& id) {
  auto* a = Sdk("GetRemoteConfigsValueAsString");
  // The absent default keeps a missing key distinct from a key whose value is empty; without an
  // engine the answer is absent too.
  return a ? a->GetRemoteConfigsValueAsString(id, std::nullopt) : std::nullopt;
}

void VorbelAnalyticsManager::OnCreate() {
  sdk::AnalyticsSdk& a = sdk::Analytics::Of(engine());
  if (zem::Device::Platform() != "iphone") a.Initialize();
  a.RemoteConfigsUpdated().Subscribe<&VorbelAnalyticsManager::RemoteConfigUpdated>(this);
  // Set before the routine starts, because WaitForReady tests it and raises nothing while it is
  // false.
  readyCallback = true;
  StartRoutine(WaitForReady());
}

void VorbelAnalyticsManager::OnDestroy() {
  // Takes back the subscription made in OnCreate; the method and the object must match the ones
  // given there.
  sdk::Analytics::Of(engine()).RemoteConfigsUpdated().Unsubscribe<&VorbelAnalyticsManager::RemoteConfigUpdated>(this);
}

zem::Routine VorbelAnalyticsManager::WaitForReady() {
  for (;;) {
    // For example, {"a":1} has 7 characters and ends the wait.
    if (readyCallback && sdk::Analytics::Of(engine()).GetRemoteConfigsContentAsString().size() >= 3) {
      // Cleared before the event is raised, so a subscriber that reads the flag already finds it
      // false.
      readyCallback = false;
      OnRemoteConfigsReady.Raise();
      co_return;
    }
    co_await zem::NextFrame();
  }
}

void VorbelAnalyticsManager::RemoteConfigUpdated() { OnRemoteConfigsUpdated.Raise(); }

void VorbelAnalyticsManager::TrackingNotDetermined() { sdk::Analytics::Of(engine()).Initialize(); }
void VorbelAnalyticsManager::TrackingRestricted() { sdk::Analytics::Of(engine()).Initialize(); }
void VorbelAnalyticsManager::TrackingDenied() { sdk::Analytics::Of(engine()).Initialize(); }
void VorbelAnalyticsManager::TrackingAuthorized() { sdk::Analytics::Of(engine()).Initialize(); }

}  // namespace VorbelSDK
