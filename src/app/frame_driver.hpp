#pragma once
// The program's one frame loop, for both clocks: a window's wall clock (its events pumped as
// each frame starts, 60 frames a second) and the headless fixed step of 1/60 s (as fast as
// the machine goes). Each frame: the clock gives the frame's real delta, the caller's hooks
// run (the level timer, the bot, the debug keys), the engine runs the frame, the frame's CPU
// is measured, then the clock paces the next one.
//
// The run ends before a frame when the engine asked to quit, the window was closed, the frame
// limit has run (--frames N runs exactly N frames, a replay exactly its recorded count), a
// quit signal came (QuitSignals) or the caller says it is over (the bot finished or gave up).
// Main thread only.
#include <functional>
#include <optional>
#include <vector>

namespace zem {
class Engine;
class Renderer;
}  // namespace zem

namespace zem::app {

// Where frames get their real delta and how they are paced.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // Starts a frame: the real seconds it covers, or nothing when the run is over (the window
  // was closed).
  virtual std::optional<float> BeginFrame() = 0;
  // After the frame: waits until the next one is due, or returns at once.
  virtual void EndFrame() {}
  // Whether EndFrame waits: a paced loop has its frames' CPU read at each frame, one that
  // runs flat out shares readings of the CPU clock among its frames (FrameCpuMeter).
  virtual bool paced() const { return false; }
};

// Headless: every frame the same fixed delta, no waiting.
class FixedFrameClock final : public FrameClock {
 public:
  static constexpr float kDelta = 1.0f / 60.0f;
  std::optional<float> BeginFrame() override { return kDelta; }
};

// A window: wall-clock deltas, its events pumped as each frame starts, 60 frames a second.
class WindowFrameClock final : public FrameClock {
 public:
  explicit WindowFrameClock(Renderer& window) : window_(window) {}
  std::optional<float> BeginFrame() override;
  void EndFrame() override;
  bool paced() const override { return true; }

 private:
  Renderer& window_;
};

struct FrameHooks {
  std::function<bool()> over;         // asked before each frame: true ends the run
  std::function<void()> beforeFrame;  // after the clock's start of the frame, before the engine's
  std::function<bool()> ready;        // asked after each frame until it holds: the game is up
};

class FrameDriver {
 public:
  FrameDriver(Engine& engine, FrameClock& clock) : engine_(engine), clock_(clock) {}

  // Runs frames until one of the ends above; limit < 0 sets none.
  void Run(long long limit, const FrameHooks& hooks);

  long long frames() const { return frames_; }
  // CPU microseconds of the loop's thread per frame: from the frame's start (its events, the
  // hooks) to the end of the engine's frame, the pacing wait left out.
  const std::vector<double>& frameCpuUs() const { return frameCpuUs_; }
  // CPU milliseconds of the whole process (all its threads) per frame, from the end of the
  // first frame (start-up and the first level left out) to the end of the last; 0 with fewer
  // than two frames.
  double processCpuMsPerFrame() const;
  // Milliseconds from the process's start to the end of the first frame after which
  // hooks.ready held; 0 when it never did.
  double startupMs() const { return startupMs_; }

 private:
  // The one place the process's CPU figure is read: after the first frame and after the last.
  void SampleProcessCpu();

  Engine& engine_;
  FrameClock& clock_;
  long long frames_ = 0;
  std::vector<double> frameCpuUs_;
  double processCpuFirst_ = 0, processCpuLast_ = 0;
  double startupMs_ = 0;
};

}  // namespace zem::app
