#pragma once
// VorbelOskinManager: configures the publisher's overlay from scene settings, launches it and
// reports every overlay event to analytics. A publisher service (Singleton).
//
// Initialize, in this order: the side, the top padding, a subscription to the overlay's
// events, a launch whose result is neither waited for nor read, and the manager's object is
// kept across scene loads. Every call runs all of it again (a second subscription, a second
// launch). It runs when the manager is created with initializeByDefault set, and whenever code
// or an action list ("method": "Initialize") calls it: that is how the A/B test starts it.
//
// Nothing escapes Initialize: when the overlay cannot be created (always in the desktop game,
// which has no Java) it ends at the first step with one error line and configures, subscribes
// and launches nothing; a Java call that fails later ends it there, also with one error line.
// The launch result is ignored, so a failed or timed-out launch is neither logged nor retried.
//
// Each overlay event E becomes the progression GenericProgression("Oskin", E) in the analytics
// SDK of the engine whose manager last initialized. The plug-in reports on threads of its own:
// there the event is only queued (a queue of its own, under its own lock; the plug-in's
// threads touch no engine state), and the engine's OverlayEvents system, added by Initialize
// on the main thread, hands the queued events to analytics at the start of the next frame, in
// the order they came. Once the manager is gone, events are dropped. Main thread otherwise.
#include <cstdint>
#include <string>

#include "services/core/singleton.hpp"
#include "services/overlay/oskin.hpp"

namespace VorbelSDK {

class VorbelOskinManager : public Singleton<VorbelOskinManager> {
 public:
  ZEM_COMPONENT(VorbelOskinManager);
  static void Describe(zem::data::TypeBuilder<VorbelOskinManager>& t);

  // Scene fields.
  OverlaySide overlaySide = OverlaySide::left;  // "left" / "right"
  std::int32_t overlayPadding = 80;             // top padding, passed to the plug-in unchanged
  bool initializeByDefault = false;             // Initialize when the manager is created

  void Initialize();

  // The event handler of every subscription, on any thread: queues one Complete progression
  // "Oskin", eventName, for the next frame.
  static void OnOskinEvent(const std::string& eventName);

 protected:
  void OnAwake() override;
  void OnDestroy() override;
};

}  // namespace VorbelSDK
