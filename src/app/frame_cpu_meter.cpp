/*
 * Measures each frame's wall time but reads the CPU clock only once per window, then splits the
 * CPU time over the window's frames by their wall time. Begin must come first to set both
 * baselines, and Finish shares out the last, incomplete window.
 */
#include "app/frame_cpu_meter.hpp"

#include "app/process_info.hpp"

namespace zem::app {

FrameCpuMeter::FrameCpuMeter(std::vector<double>& out, double window)
    : FrameCpuMeter(out, window, &WallSeconds, &ThreadCpuSeconds) {}

FrameCpuMeter::FrameCpuMeter(std::vector<double>& out, double window, Clock wall, Clock cpu)
    : out_(out), window_(window), wall_(wall), cpu_(cpu) {}

void FrameCpuMeter::Begin() {
  pendingWall_.clear();
  wallSinceReading_ = 0;
  wallLast_ = wall_();
  cpuLast_ = cpu_();
}

void FrameCpuMeter::FrameEnd() {
  const double now = wall_();
  const double frame = now > wallLast_ ? now - wallLast_ : 0.0;
  wallLast_ = now;
  pendingWall_.push_back(frame);
  wallSinceReading_ += frame;
  if (wallSinceReading_ >= window_) Share(cpu_());
}

void FrameCpuMeter::Finish() {
  if (!pendingWall_.empty()) Share(cpu_());
}

void FrameCpuMeter::Share(double cpuNow) {
  const double cpu = cpuNow > cpuLast_ ? cpuNow - cpuLast_ : 0.0;
  cpuLast_ = cpuNow;
  const double n = double(pendingWall_.size());
  // Results are in microseconds: 0.02 s of CPU over frames of 0.01 s and 0.03 s gives 5000 and
  // 15000.
  for (double frame : pendingWall_)  // frames too short for the wall clock to see share evenly
    out_.push_back(1e6 * cpu * (wallSinceReading_ > 0 ? frame / wallSinceReading_ : 1.0 / n));
  pendingWall_.clear();
  wallSinceReading_ = 0;
}

}  // namespace zem::app
