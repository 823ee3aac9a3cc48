#pragma once
// Level progress reporting: the one door through which the game and the publisher services
// report player progress to the analytics SDK. The five operations are static, keep no state
// and take no lock; they reach the SDK directly, so they work before (or without) the
// manager's own start-up. GenericProgression may be called from the overlay's thread; the
// SDK stand-in is thread-safe.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace VorbelSDK {

class VorbelAnalyticsManager {
 public:
  // The completion value that means "no score".
  static constexpr std::int32_t kNoScore = std::numeric_limits<std::int32_t>::min();

  // Progression Start named by the level as decimal text ("-1" for -1), never with a score.
  static void StartLevel(std::int32_t level);
  // Progression Complete named by the level; with completion as its score unless it is kNoScore.
  static void FinishLevel(std::int32_t level, std::int32_t completion = kNoScore);
  // Progression Fail, same naming and score rule as FinishLevel.
  static void FailLevel(std::int32_t level, std::int32_t completion = kNoScore);
  // Progression Complete with the names as given (absent ones stay absent), no score.
  static void GenericProgression(const std::string& p0, const std::optional<std::string>& p1 = std::nullopt,
                                 const std::optional<std::string>& p2 = std::nullopt);
  // Design event with an id and a value.
  static void CustomTrackingEvent(const std::string& id, float value);
};

}  // namespace VorbelSDK
