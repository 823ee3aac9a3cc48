#pragma once
// VorbelSessionManager: counts runs of the application (sessions) and the days on which it
// was played, keeps the play time of all runs that ended in an orderly way, and drives slow
// timed events: every evaluation pass hands each registered callback a snapshot of these
// figures (Context) and keeps asking it until it says it is done.
//
// A publisher service (Singleton). Its start notification counts the session, writes
// "Session Count : N" and "Day Count : N" through the service log, and starts the endless
// evaluation routine; its quit notification (an orderly quit: closing the window, the end of
// a headless run, a termination signal the app turns into a quit) adds this run's real
// seconds to the stored lifetime total. A run that ends otherwise adds nothing.
//
// Evaluation: with k callbacks a pass lasts 5 × (k + 1) seconds of scaled game time: each
// callback is called, then 5 s pass, and 5 more after the last one. A callback returning
// true is removed at the end of the pass. A callback added during a pass takes part from the
// next one. A callback bound to a component that has been destroyed is dropped, not called.
//
// Times: "real seconds since the application started" are the engine's unscaled clock (the
// wall-clock frames when windowed, the fixed frame deltas when headless). Day numbers come
// from the local calendar (Device::LocalNow, which tests replace). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "services/core/singleton.hpp"

namespace VorbelSDK {

class VorbelSessionManager : public Singleton<VorbelSessionManager> {
 public:
  ZEM_COMPONENT(VorbelSessionManager);
  static void Describe(zem::data::TypeBuilder<VorbelSessionManager>& t) { DescribeBase(t); }

  static constexpr const char* SessionCountKey = "VSM_SessionCount";
  static constexpr const char* DayCountKey = "VSM_DayCount";
  static constexpr const char* LastDayKey = "VSM_LastDay";
  static constexpr const char* LifetimeDurationKey = "VSM_LifetimeDuration";
  static constexpr float EvaluationDelay = 5.0f;  // seconds of scaled game time

  // The session context, always passed by copy.
  struct Context {
    std::int32_t Session = 0;    // this run's session number
    std::int32_t Day = 0;        // this run's play-day count; fixed for the whole run
    float SessionDuration = 0;   // real seconds since the start, refreshed before each call
    float LifetimeDuration = 0;  // stored total plus this run's seconds when the routine began
  };

  // A timed-event callback: true = done (removed at the end of the pass), false = ask again.
  // Two callbacks bound to the same object and the same operation are the same callback.
  class Event {
   public:
    // Bound to owner and its member function bool (T::*)(Context).
    template <auto Method, class T>
    static Event Of(T* owner) {
      Event e;
      e.owner_ = owner;
      e.thunk_ = &CallMember<T, Method>;
      if constexpr (std::is_base_of_v<zem::Component, T>) {
        e.component_ = static_cast<zem::Component*>(owner);
        e.bound_ = true;
      }
      return e;
    }
    // A plain callable; it equals only its own copies.
    static Event From(std::function<bool(Context)> fn);

    bool operator==(const Event& o) const {
      return thunk_ ? owner_ == o.owner_ && thunk_ == o.thunk_ : !o.thunk_ && fn_ == o.fn_;
    }
    // False once a component owner is gone (and for an empty callable).
    bool Callable() const;
    bool operator()(Context context) const;

   private:
    template <class T, auto Method>
    static bool CallMember(void* owner, Context c) {
      return (static_cast<T*>(owner)->*Method)(c);
    }
    void* owner_ = nullptr;
    bool (*thunk_)(void*, Context) = nullptr;
    zem::Ref<zem::Component> component_;
    bool bound_ = false;
    std::shared_ptr<const std::function<bool(Context)>> fn_;  // shared by copies: their identity
  };

  // Registers a callback; a duplicate (same object, same operation) is ignored. Callable at
  // any time after the tracker was created.
  void AddEvent(Event callback);

 private:
  void OnStart() override;
  void OnQuit() override;
  void NewSession();
  zem::Routine Evaluate();
  void SaveSessionTime();
  // Whole days from 15 May 2022 00:00 local time to now, truncated toward zero.
  std::int32_t EpochDay() const;
  float LifetimeDuration() const;
  float RealSecondsSinceStart() const;

  std::int32_t sessionCount = 0;
  std::int32_t dayCount = 0;
  float previousSessionsDuration = 0;
  std::optional<std::vector<Event>> events;
  // NewSession has run: previousSessionsDuration holds the stored total. A quit before that
  // has nothing to add and saves nothing.
  bool sessionStarted_ = false;
};

}  // namespace VorbelSDK
