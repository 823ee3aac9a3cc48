/*
 * Keeps the session count, the day count and the lifetime play time in the key-value store, and
 * asks registered callbacks in turn, on a timer, whether they are done. OnStart runs NewSession
 * before Evaluate because it loads the figures that Evaluate copies into its context. It also sets
 * the flag without which SaveSessionTime writes nothing at quit. Callbacks sit in one list, which
 * AddEvent appends to and Evaluate prunes after each walk.
 */
#include "services/core/vorbel_session_manager.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/device/local_clock.hpp"
#include "engine/store/store.hpp"

namespace VorbelSDK {
namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// Stays at 2147483647 once there, since adding one would be signed overflow.
std::int32_t PlusOne(std::int32_t v) { return v == kMaxInt ? v : v + 1; }

}  // namespace

// --- Event --------------------------------------------------------------------------------

VorbelSessionManager::Event VorbelSessionManager::Event::From(std::function<bool(Context)> fn) {
  Event e;
  // An empty function leaves fn_ null, so Callable answers false and Evaluate drops the event
  // without a call.
  if (fn) e.fn_ = std::make_shared<const std::function<bool(Context)>>(std::move(fn));
  return e;
}

bool VorbelSessionManager::Event::Callable() const {
  // An owner that is not a component has no liveness check and counts as callable, so it must
  // outlive its registration.
  if (thunk_) return !bound_ || component_.IsAlive();
  return fn_ != nullptr;
}

bool VorbelSessionManager::Event::operator()(Context context) const {
  // True means done, so a caller that skips the Callable check still removes a dead callback.
  if (!Callable()) return true;
  return thunk_ ? thunk_(owner_, context) : (*fn_)(context);
}

// --- the tracker --------------------------------------------------------------------------

void VorbelSessionManager::AddEvent(Event callback) {
  if (!events) events.emplace();
  for (const Event& e : *events)
    if (e == callback) return;
  events->push_back(std::move(callback));
}

void VorbelSessionManager::OnStart() {
  NewSession();
  StartRoutine(Evaluate());
}

void VorbelSessionManager::OnQuit() { SaveSessionTime(); }

std::int32_t VorbelSessionManager::EpochDay() const {
  static const std::int64_t kFrom = zem::CalendarSeconds(zem::LocalDateTime{2022, 5, 15, 0, 0, 0});
  // At 23:00 on 16 May 2022 the difference is 169200 s, which gives day 1.
  const std::int64_t days = (zem::CalendarSeconds(zem::Device::LocalNow()) - kFrom) / 86400;  // toward zero
  return days > kMaxInt ? kMaxInt : days < kMinInt ? kMinInt : std::int32_t(days);
}

float VorbelSessionManager::RealSecondsSinceStart() const { return float(engine().clock().unscaledTime); }

float VorbelSessionManager::LifetimeDuration() const { return previousSessionsDuration + RealSecondsSinceStart(); }

void VorbelSessionManager::NewSession() {
  zem::KeyValueStore& store = zem::KeyValueStore::Default();
  sessionCount = store.Has(SessionCountKey) ? PlusOne(store.GetInt(SessionCountKey)) : 1;
  store.SetInt(SessionCountKey, sessionCount);

  const std::int32_t today = EpochDay();
  if (store.Has(LastDayKey)) {
    dayCount = store.GetInt(DayCountKey);
    // Tests for a different day, not a later one, so a clock set back to an earlier date also
    // counts. Runs on days 10, 10 and 12 give counts 0, 0 and 1: the first day is 0 and days
    // without a run add nothing.
    if (store.GetInt(LastDayKey) != today) {
      dayCount = PlusOne(dayCount);
      store.SetInt(LastDayKey, today);
      store.SetInt(DayCountKey, dayCount);
    }
  } else {
    store.SetInt(LastDayKey, today);
    store.SetInt(DayCountKey, 0);
    dayCount = 0;
  }

  if (store.Has(LifetimeDurationKey)) {
    const float stored = store.GetFloat(LifetimeDurationKey);
    previousSessionsDuration = std::isfinite(stored) ? stored : 0;  // a damaged value is not carried on
  }
  sessionStarted_ = true;
  store.Flush();

  Log("Session Count : " + std::to_string(sessionCount));
  Log("Day Count : " + std::to_string(dayCount));
}

zem::Routine VorbelSessionManager::Evaluate() {
  Context context;
  context.Session = sessionCount;
  context.Day = dayCount;
  context.SessionDuration = 0;
  context.LifetimeDuration = LifetimeDuration();
  std::vector<Event> removal;
  for (;;) {
    if (events) {
      // The walk goes over the set as it was when the pass began: a callback added while the
      // walk waits joins from the next pass.
      const std::vector<Event> walk = *events;
      for (const Event& callback : walk) {
        if (!callback.Callable()) {  // its object is gone: dropped without a call
          removal.push_back(callback);
          continue;
        }
        context.SessionDuration = RealSecondsSinceStart();
        // Finished callbacks are only noted here; walk is a copy, so the real list is pruned after
        // the loop.
        if (callback(context)) removal.push_back(callback);
        co_await zem::WaitSeconds(EvaluationDelay);
      }
    }
    if (events)
      for (const Event& done : removal)
        for (auto it = events->begin(); it != events->end(); ++it)
          if (*it == done) {
            // Erasing invalidates the iterator, so the search stops at once. One erase is enough
            // because AddEvent keeps duplicates out.
            events->erase(it);
            break;
          }
    removal.clear();
    // Runs even when there are no callbacks, so the endless loop yields on every turn.
    co_await zem::WaitSeconds(EvaluationDelay);
  }
}

// The total only grows: a quit before the session was counted (a start that failed, a
// quit in the first frame) writes nothing, and a total below the stored one is not written.
void VorbelSessionManager::SaveSessionTime() {
  if (!sessionStarted_) return;
  zem::KeyValueStore& store = zem::KeyValueStore::Default();
  const float total = LifetimeDuration();
  if (store.Has(LifetimeDurationKey)) {
    const float stored = store.GetFloat(LifetimeDurationKey);
    // With 300 s stored and a total of 280 s nothing is written. A stored value that is not finite
    // does not block the write and is replaced.
    if (std::isfinite(stored) && !(total > stored)) return;
  }
  store.SetFloat(LifetimeDurationKey, total);
  store.Flush();
}

}  // namespace VorbelSDK
