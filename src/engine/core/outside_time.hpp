#pragma once
// The outside world's time as run state reads it, through one source per engine. Three
// readings depend on the outside clock:
//   - the real delta of every frame (what the runner hands RunFrame: the wall-clock time
//     between windowed frames, or a fixed step headless);
//   - real seconds since the engine started (Engine::RealtimeSinceStartup);
//   - the local calendar date and time of day (Device::LocalNow).
// Everything else that looks like real time (Clock::unscaledTime, real-seconds waits, the
// analytics stand-in's configuration delay, the session tracker's durations) is the sum of
// frame deltas and follows from the first reading.
//
// The engine measures each reading from the system and hands the measure to its source,
// which returns the value the run uses. The default source returns the measure unchanged. A
// recorder passes the measures on and notes them; a replay ignores them and returns the
// noted values, so that the run repeats exactly. Main thread only, like the loop.
//
// Not routed here, on purpose: diagnostics that never reach run state (the log file's time
// stamps, the timeline's real-time field, the run report's wall and CPU figures, the web
// worker's time limits, an outbox sender's retry times).
#include <cstdint>
#include <memory>

namespace zem {

class Engine;

// A local calendar date and time of day, as plain numbers.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;  // 0..60 (a leap second)
  bool operator==(const LocalDateTime&) const = default;
};

class OutsideTime {
 public:
  virtual ~OutsideTime() = default;
  // The real delta in seconds that frame number `frame` (1 for the first) runs with, given
  // the runner's measure. Called by RunFrame before it advances the clocks.
  virtual float FrameDelta(std::int64_t frame, float measured) {
    (void)frame;
    return measured;
  }
  // Real seconds since the engine started, given the wall clock's measure.
  virtual double Realtime(double measured) { return measured; }
  // The local date and time, given the system's.
  virtual LocalDateTime LocalNow(const LocalDateTime& measured) { return measured; }

  // The engine's source: the one chosen with Use, else a pass-through.
  static OutsideTime& Of(Engine& engine);
  // Chooses the engine's source (nullptr: the pass-through again). Choose it before the
  // first frame and before anything reads the local date, or the run mixes sources.
  static void Use(Engine& engine, std::unique_ptr<OutsideTime> source);
  // The engine's source, or nullptr when nothing asked for one yet (the pass-through).
  static OutsideTime* Find(const Engine& engine);
};

}  // namespace zem
