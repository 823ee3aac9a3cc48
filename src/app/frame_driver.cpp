#include "app/frame_driver.hpp"

#include "app/process_info.hpp"
#include "app/quit_signals.hpp"
#include "engine/core/engine.hpp"
#include "engine/render/renderer.hpp"

namespace zem::app {

std::optional<float> WindowFrameClock::BeginFrame() { return window_.NextWindowFrame(); }

void WindowFrameClock::EndFrame() { window_.PaceWindowFrame(); }

void FrameDriver::Run(long long limit, const FrameHooks& hooks) {
  bool ready = false;
  for (;;) {
    if (engine_.quitRequested() || (limit >= 0 && frames_ >= limit) || QuitSignals::Requested()) break;
    if (hooks.over && hooks.over()) break;
    const double cpu = ThreadCpuSeconds();
    const std::optional<float> delta = clock_.BeginFrame();
    if (!delta) break;
    if (hooks.beforeFrame) hooks.beforeFrame();
    engine_.RunFrame(*delta);
    frameCpuUs_.push_back((ThreadCpuSeconds() - cpu) * 1e6);
    ++frames_;
    SampleProcessCpu();
    if (!ready && hooks.ready && hooks.ready()) {
      ready = true;
      startupMs_ = SecondsSinceProcessStart() * 1000.0;
    }
    clock_.EndFrame();
  }
}

void FrameDriver::SampleProcessCpu() {
  const double cpu = ProcessCpuSeconds();
  if (frames_ == 1) processCpuFirst_ = cpu;
  processCpuLast_ = cpu;
}

double FrameDriver::processCpuMsPerFrame() const {
  return frames_ > 1 ? (processCpuLast_ - processCpuFirst_) * 1e3 / double(frames_ - 1) : 0.0;
}

}  // namespace zem::app
