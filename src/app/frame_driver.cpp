#include "app/frame_driver.hpp"

#include <chrono>
#include <thread>

#include "app/frame_cpu_meter.hpp"
#include "app/lifecycle_signals.hpp"
#include "app/process_info.hpp"
#include "app/quit_signals.hpp"
#include "engine/core/engine.hpp"
#include "engine/device/app_lifecycle.hpp"
#include "engine/render/renderer.hpp"

namespace zem::app {

std::optional<float> WindowFrameClock::BeginFrame() { return window_.NextWindowFrame(); }

void WindowFrameClock::EndFrame() { window_.PaceWindowFrame(); }

void FrameDriver::Run(long long limit, const FrameHooks& hooks) {
  bool ready = false;
  // Unpaced frames come by the thousand a second: no system call a frame for their CPU figures.
  const bool paced = clock_.paced();
  FrameCpuMeter meter(frameCpuUs_);
  if (!paced) meter.Begin();
  for (;;) {
    if (engine_.quitRequested() || (limit >= 0 && frames_ >= limit) || QuitSignals::Requested()) break;
    if (hooks.over && hooks.over()) break;
    LifecycleSignals::Deliver(engine_);
    // A stopped application does not spin: frames that run as fast as they can slow to 60 a
    // second while it is in the background.
    if (!paced && AppLifecycle::InBackground(engine_)) std::this_thread::sleep_for(std::chrono::microseconds(16667));
    const double cpu = paced ? ThreadCpuSeconds() : 0.0;
    const std::optional<float> delta = clock_.BeginFrame();
    if (!delta) break;
    if (hooks.beforeFrame) hooks.beforeFrame();
    engine_.RunFrame(*delta);
    if (paced)
      frameCpuUs_.push_back((ThreadCpuSeconds() - cpu) * 1e6);
    else
      meter.FrameEnd();
    ++frames_;
    if (frames_ == 1) SampleProcessCpu();
    if (!ready && hooks.ready && hooks.ready()) {
      ready = true;
      startupMs_ = SecondsSinceProcessStart() * 1000.0;
    }
    clock_.EndFrame();
  }
  if (!paced) meter.Finish();
  if (frames_ > 0) SampleProcessCpu();
}

void FrameDriver::SampleProcessCpu() {
  const double cpu = ProcessCpuSeconds();
  if (frames_ == 1 && processCpuFirst_ == 0) processCpuFirst_ = cpu;
  processCpuLast_ = cpu;
}

double FrameDriver::processCpuMsPerFrame() const {
  return frames_ > 1 ? (processCpuLast_ - processCpuFirst_) * 1e3 / double(frames_ - 1) : 0.0;
}

}  // namespace zem::app
