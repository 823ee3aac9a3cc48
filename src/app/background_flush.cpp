/*
 * Registers a handler that flushes analytics, the event shipper and the store in that order; the
 * store comes last so that its write includes what the shipper has just put into its outbox.
 */
#include "app/background_flush.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/app_lifecycle.hpp"
#include "engine/store/store.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/shipping/event_shipper.hpp"

namespace zem::app {

void FlushOnBackground(Engine& engine) {
  // The handler captures the engine by reference, so it must not run after the engine is gone.
  AppLifecycle::Changed(engine).Subscribe([&engine](AppPhase phase) {
    if (phase != AppPhase::Background) return;
    const Engine::CurrentScope current(engine);  // the store is the engine's own
    sdk::Analytics::Of(engine).Flush();
    if (shipping::EventShipper* shipper = shipping::EventShipper::Of(engine)) shipper->Flush();
    if (KeyValueStore* store = KeyValueStore::DefaultIfOpen()) store->Flush();
    engine.logSinks().Write(LogLevel::Info,
                            "in the background: the save, the analytics file and the outboxes are on disk", "");
  });
}

}  // namespace zem::app
