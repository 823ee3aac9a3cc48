#pragma once
// Pending<T>: a result that arrives later. Whoever holds a copy may complete it, from any
// thread; the first completion (a value or a failure) counts and later ones are ignored.
// Readers test it or await it in a routine without blocking the frame:
//
//   zem::Routine Waiter::CRLaunch() {
//     const bool shown = co_await Oskin::Launch();   // resumes on a later frame, main thread
//   }
//
// Copies share one state, which lives while any copy does.
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/core/routine.hpp"

namespace VorbelSDK {

template <class T>
class Pending {
 public:
  Pending() : s_(std::make_shared<State>()) {}

  // Completes with value unless already complete; true when this completion counted.
  bool Complete(T value) const { return Finish(std::move(value), nullptr); }
  // Completes with a failure (Get rethrows it) unless already complete.
  bool Fail(std::exception_ptr error) const { return Finish(std::nullopt, std::move(error)); }

  bool IsComplete() const {
    std::lock_guard lock(s_->mutex);
    return s_->done;
  }
  // True once completed with a failure.
  bool Failed() const {
    std::lock_guard lock(s_->mutex);
    return s_->done && s_->error;
  }
  // The value, or the failure rethrown. Before completion: throws std::logic_error.
  T Get() const {
    std::lock_guard lock(s_->mutex);
    if (!s_->done) throw std::logic_error("the result is not there yet");
    if (s_->error) std::rethrow_exception(s_->error);
    return *s_->value;
  }

  // co_await in a routine: resumes on the first frame at which the result is complete (at once
  // when it is already), giving Get().
  class Awaiter {
   public:
    explicit Awaiter(Pending pending) : pending_(std::move(pending)) {}
    bool await_ready() const { return pending_.IsComplete(); }
    void await_suspend(zem::Routine::Handle h) const {
      h.promise().wait = zem::WaitKind::Predicate;
      h.promise().predicate = [p = pending_] { return p.IsComplete(); };
    }
    T await_resume() const { return pending_.Get(); }

   private:
    Pending pending_;
  };
  Awaiter operator co_await() const { return Awaiter(*this); }

 private:
  struct State {
    mutable std::mutex mutex;
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
  };

  bool Finish(std::optional<T> value, std::exception_ptr error) const {
    std::lock_guard lock(s_->mutex);
    if (s_->done) return false;
    s_->done = true;
    s_->value = std::move(value);
    s_->error = std::move(error);
    return true;
  }

  std::shared_ptr<State> s_;
};

}  // namespace VorbelSDK
