#pragma once
// The CPU time of each frame of a loop, without a system call a frame.
//
// The thread's CPU clock is a system call on Linux; a monotonic wall clock is read in user
// space. So each frame's end reads only the wall clock, and the thread's CPU clock is read
// once the frames since the last reading add up to `window` seconds of wall time: the CPU
// time between two readings is shared among their frames in proportion to each frame's wall
// time. A frame longer than the window has a reading at its end, so the slow frames (a level
// being built) keep nearly their own figure; the short ones between two readings share theirs.
// The figures add up to the thread's CPU time from Begin to the last frame's end.
#include <vector>

namespace zem::app {

class FrameCpuMeter {
 public:
  using Clock = double (*)();  // seconds

  // Figures in microseconds go to `out`, one per frame, in order; a frame's figure is added
  // when the next reading of the CPU clock is taken (at the latest by Finish).
  explicit FrameCpuMeter(std::vector<double>& out, double window = 0.0005);
  FrameCpuMeter(std::vector<double>& out, double window, Clock wall, Clock cpu);
  FrameCpuMeter(const FrameCpuMeter&) = delete;
  FrameCpuMeter& operator=(const FrameCpuMeter&) = delete;

  // Where the first frame starts.
  void Begin();
  // Where a frame ends (and the next begins).
  void FrameEnd();
  // After the last frame: shares out what waits for a reading.
  void Finish();

 private:
  void Share(double cpuNow);

  std::vector<double>& out_;
  double window_;
  Clock wall_, cpu_;
  double wallLast_ = 0, wallSinceReading_ = 0, cpuLast_ = 0;
  std::vector<double> pendingWall_;  // wall seconds of the frames since the last reading
};

}  // namespace zem::app
