/*
 * Folds the four system notices into two phases held in the engine's state. A notice that changes
 * the phase takes or releases the hold on scaled time, logs the move and then raises the event.
 */
#include "engine/device/app_lifecycle.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace zem::AppLifecycle {
namespace {

struct LifecycleState {
  static constexpr int kStateRank = kStateRankDevice;
  AppPhase phase = AppPhase::Foreground;
  ScaledTimeHold pause;
  Event<AppPhase> changed;
};

}  // namespace

void Report(Engine& engine, AppNotice notice) {
  LifecycleState& s = engine.State<LifecycleState>();
  const bool toBackground = notice == AppNotice::WillEnterBackground || notice == AppNotice::DidEnterBackground;
  const AppPhase next = toBackground ? AppPhase::Background : AppPhase::Foreground;
  // WillEnterBackground followed by DidEnterBackground pauses once: the second finds the phase
  // already Background and stops here.
  if (next == s.phase) return;
  s.phase = next;
  if (toBackground) {
    s.pause = engine.HoldScaledTime("background");
    engine.logSinks().Write(LogLevel::Info, "the application went to the background: play paused", "");
  } else {
    s.pause.Release();
    engine.logSinks().Write(LogLevel::Info, "the application came back to the foreground: play goes on", "");
  }
  // Raised last, so handlers already see the new phase and the changed hold.
  s.changed.Raise(next);
}

AppPhase Phase(Engine& engine) {
  // An engine that has no lifecycle state yet counts as in the foreground.
  const LifecycleState* s = engine.FindState<LifecycleState>();
  return s ? s->phase : AppPhase::Foreground;
}

Event<AppPhase>& Changed(Engine& engine) { return engine.State<LifecycleState>().changed; }

}  // namespace zem::AppLifecycle
