#pragma once
// Facts about this process for run reports (Linux: /proc and getrusage).
namespace zem::app {

// Seconds since the process was started by the system (10 ms resolution from /proc), or since
// the first call when that cannot be read.
double SecondsSinceProcessStart();
// CPU seconds used by the calling thread.
double ThreadCpuSeconds();
// CPU seconds (user and system) used by the whole process so far, over all its threads (the
// GL driver's worker threads too).
double ProcessCpuSeconds();
// Seconds on a monotonic wall clock.
double WallSeconds();
// Peak resident set size in MiB.
double PeakRssMb();

}  // namespace zem::app
