#pragma once
// DelayTimer: runs callbacks once their delay has passed, on a thread of its own that lives as
// long as the timer. Callbacks run one at a time on that thread, in the order they fall due;
// they should be short, and must not wait for the timer. Destroying the timer stops its thread;
// callbacks not yet due are dropped.
//
// Real time passes on the steady clock (not the engine's game time, which the time scale
// stretches and stops). Manual time stands still until Advance moves it, so a test can pass
// ten seconds without waiting for them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace VorbelSDK {

class DelayTimer {
 public:
  using Duration = std::chrono::milliseconds;
  enum class Time { Real, Manual };

  explicit DelayTimer(Time time = Time::Real);
  ~DelayTimer();
  DelayTimer(const DelayTimer&) = delete;
  DelayTimer& operator=(const DelayTimer&) = delete;

  // The process's real-time timer, made on first use.
  static std::shared_ptr<DelayTimer> RealTime();

  // fn runs on the timer's thread once delay has passed (a delay of 0 or less: as soon as the
  // thread gets to it). Any thread.
  void After(Duration delay, std::function<void()> fn);
  // Manual time: moves the time on and returns once every callback due by then has run.
  // Does nothing to a real-time timer.
  void Advance(Duration by);
  // Callbacks that have not run yet.
  std::size_t Waiting() const;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point NowLocked() const;
  void Run();

  const Time time_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, caughtUp_;
  std::multimap<Clock::time_point, std::function<void()>> due_;
  Clock::time_point manualNow_{};
  std::uint64_t changes_ = 0;   // bumped by everything that should wake the thread
  std::uint64_t advanced_ = 0;  // Advance calls so far
  std::uint64_t ranUpTo_ = 0;   // the Advance calls whose due callbacks have all run
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace VorbelSDK
