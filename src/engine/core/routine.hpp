#pragma once
// Cooperative routines as C++20 coroutines. A routine is started on a component
// (Component::StartRoutine), runs its first step inside that call, and is resumed by the
// engine once per frame after the frame notifications, when what it awaits is satisfied.
// It is owned by the component's object and stopped when that object is deactivated or
// destroyed, or by StopRoutines.
//
//   Routine Zem_X::CRBlink(float t) {
//     co_await WaitSeconds(t);
//     co_await NextFrame();
//   }
//
// Awaiters have user-written constructors on purpose: g++ 12 destroys members of a
// temporary aggregate awaiter twice.
#include <coroutine>
#include <functional>
#include <utility>

namespace zem {

enum class WaitKind { None, Frame, Seconds, RealSeconds, Predicate };

class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until = 0;                 // game or real time to wait for
    std::function<bool()> predicate;  // WaitUntil
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  Handle Release() { return std::exchange(handle_, {}); }
  bool Valid() const { return bool(handle_); }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Resume on the next frame.
struct NextFrame {
  NextFrame() {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::Frame; }
  void await_resume() const noexcept {}
};

// Resume once this many seconds of scaled game time have passed.
struct WaitSeconds {
  explicit WaitSeconds(float seconds) : seconds_(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
  float seconds_;
};

// Resume once this many seconds of real (unscaled) time have passed.
struct WaitRealSeconds {
  explicit WaitRealSeconds(float seconds) : seconds_(seconds) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
  float seconds_;
};

// Resume on the first frame at which the predicate returns true (checked once per frame).
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> predicate) : predicate_(std::move(predicate)) {}
  bool await_ready() const { return predicate_(); }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = WaitKind::Predicate;
    h.promise().predicate = std::move(predicate_);
  }
  void await_resume() const noexcept {}
  std::function<bool()> predicate_;
};

// Identifies a started routine for StopRoutine. 0 = none.
using RoutineId = unsigned long long;

}  // namespace zem
