#pragma once
// VorbelAnalyticsManager: the one door to the analytics SDK.
//
// Level progress reporting: five static operations through which the game and the publisher
// services report player progress. They keep no state and take no lock; they reach the SDK
// directly, so they work before (or without) a manager component. GenericProgression may be
// called from the overlay's thread; the SDK stand-in is thread-safe.
//
// Start-up and remote configuration: as a plain scene component (not a service singleton)
// it starts the SDK when it is created (off the iPhone platform; there the tracking-
// authorization answers start it) and relays the SDK's remote configuration:
//  - OnRemoteConfigsReady is raised once per component, on the first frame (or inside the
//    creation itself) at which the SDK's configuration text is at least 3 characters long;
//    the SDK's own ready flag plays no part, and "{}" does not count. There is no time
//    limit, and the event is not replayed for later subscribers;
//  - OnRemoteConfigsUpdated is raised every time the SDK reports an update.
// Both events belong to the current engine; their subscribers outlive the component. The
// component and the configuration reads are main-thread only.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"

namespace VorbelSDK {

// The engine-owned lists behind the manager's static events.
struct VorbelRemoteConfigEvents {
  zem::Event<> ready;
  zem::Event<> updated;
};

class VorbelAnalyticsManager : public zem::Component {
 public:
  ZEM_COMPONENT(VorbelAnalyticsManager);

  // --- level progress reporting --------------------------------------------------------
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

  // --- remote configuration ------------------------------------------------------------
  static inline zem::StaticEvent<VorbelRemoteConfigEvents, &VorbelRemoteConfigEvents::ready> OnRemoteConfigsReady;
  static inline zem::StaticEvent<VorbelRemoteConfigEvents, &VorbelRemoteConfigEvents::updated> OnRemoteConfigsUpdated;

  // The SDK's own answer whether its remote configuration is ready.
  static bool IsRemoteConfigsReady();
  // The whole configuration as one text, as the SDK renders it ("" while there is none).
  static std::string GetRemoteConfigsContentAsString();
  // The value under id, or an absent string when the key is not in the configuration (a
  // present empty value is "", not absent).
  static std::optional<std::string> GetRemoteConfigsValueAsString(const std::string& id);

  // True from the component's creation until it has raised OnRemoteConfigsReady.
  bool readyCallback = false;

  // --- the SDK's tracking-authorization listener ---------------------------------------
  // Whatever the answer, each starts the SDK (a second start does nothing).
  void TrackingNotDetermined();
  void TrackingRestricted();
  void TrackingDenied();
  void TrackingAuthorized();

 private:
  void OnCreate() override;
  void OnDestroy() override;
  zem::Routine WaitForReady();
  void RemoteConfigUpdated();
};

}  // namespace VorbelSDK
