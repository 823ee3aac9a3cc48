/*
 * Keeps callbacks in a map sorted by due time and runs them on one worker thread, with a mutex
 * guarding the map, the manual time and the counters. After and Advance change that state and wake
 * the worker, which calls what is due with the lock released. When nothing more is due, it
 * publishes how many Advance calls it has caught up with, which is what Advance waits for.
 */
#include "services/overlay/delay_timer.hpp"

#include <exception>
#include <string>

#include "engine/core/log.hpp"

namespace VorbelSDK {

DelayTimer::DelayTimer(Time time) : time_(time) {
  // Started in the constructor's body, when all the members that Run uses have been initialized.
  thread_ = std::thread([this] { Run(); });
}

DelayTimer::~DelayTimer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    ++changes_;
  }
  wake_.notify_all();
  caughtUp_.notify_all();
  // A callback already running is allowed to finish, so the destructor must not run on the timer's
  // own thread.
  thread_.join();
}

std::shared_ptr<DelayTimer> DelayTimer::RealTime() {
  static const std::shared_ptr<DelayTimer> timer = std::make_shared<DelayTimer>(Time::Real);
  return timer;
}

DelayTimer::Clock::time_point DelayTimer::NowLocked() const { return time_ == Time::Real ? Clock::now() : manualNow_; }

void DelayTimer::After(Duration delay, std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    // A multimap keeps equal keys in insertion order, so callbacks due at the same moment run in
    // the order they were added.
    due_.emplace(NowLocked() + delay, std::move(fn));
    ++changes_;
  }
  wake_.notify_all();
}

void DelayTimer::Advance(Duration by) {
  if (time_ != Time::Manual) return;
  std::unique_lock lock(mutex_);
  manualNow_ += by;
  // The third Advance gets number 3 and returns once ranUpTo_ reaches 3 or the timer stops.
  const std::uint64_t mine = ++advanced_;
  ++changes_;
  wake_.notify_all();
  caughtUp_.wait(lock, [&] { return ranUpTo_ >= mine || stop_; });
}

std::size_t DelayTimer::Waiting() const {
  std::lock_guard lock(mutex_);
  return due_.size();
}

void DelayTimer::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!due_.empty() && due_.begin()->first <= NowLocked()) {
      std::function<void()> fn = std::move(due_.begin()->second);
      due_.erase(due_.begin());
      // Released during the call so that a callback may itself use After without deadlocking on
      // mutex_.
      lock.unlock();
      try {
        fn();
      } catch (const std::exception& e) {
        zem::Log::Error(std::string("DelayTimer: a callback failed: ") + e.what());
      } catch (...) {
        zem::Log::Error("DelayTimer: a callback failed");
      }
      lock.lock();
      continue;
    }
    // Nothing is due at this time: every Advance so far has been caught up with.
    ranUpTo_ = advanced_;
    caughtUp_.notify_all();
    // Read under the lock, so a later After or Advance makes the counter differ and ends the wait,
    // while a spurious wake-up does not.
    const std::uint64_t seen = changes_;
    auto changed = [&] { return stop_ || changes_ != seen; };
    if (time_ == Time::Real && !due_.empty())
      wake_.wait_until(lock, due_.begin()->first, changed);
    else
      wake_.wait(lock, changed);
  }
}

}  // namespace VorbelSDK
