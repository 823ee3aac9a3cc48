#include "services/core/vorbel_analytics_manager.hpp"

#include "sdk/analytics/analytics_sdk.hpp"

namespace VorbelSDK {
namespace {

namespace sdk = zem::sdk;

void Level(sdk::ProgressionStatus status, std::int32_t level, std::int32_t completion) {
  std::optional<int> score;
  if (completion != VorbelAnalyticsManager::kNoScore) score = completion;
  sdk::Analytics::AddProgressionEvent(status, std::to_string(level), std::nullopt, std::nullopt, score);
}

}  // namespace

void VorbelAnalyticsManager::StartLevel(std::int32_t level) { Level(sdk::ProgressionStatus::Start, level, kNoScore); }

void VorbelAnalyticsManager::FinishLevel(std::int32_t level, std::int32_t completion) {
  Level(sdk::ProgressionStatus::Complete, level, completion);
}

void VorbelAnalyticsManager::FailLevel(std::int32_t level, std::int32_t completion) {
  Level(sdk::ProgressionStatus::Fail, level, completion);
}

void VorbelAnalyticsManager::GenericProgression(const std::string& p0, const std::optional<std::string>& p1,
                                                const std::optional<std::string>& p2) {
  sdk::Analytics::AddProgressionEvent(sdk::ProgressionStatus::Complete, p0, p1, p2, std::nullopt);
}

void VorbelAnalyticsManager::CustomTrackingEvent(const std::string& id, float value) {
  sdk::Analytics::AddDesignEvent(id, value);
}

}  // namespace VorbelSDK
