#include "app/process_info.hpp"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "engine/core/file_reader.hpp"

namespace zem::app {
namespace {

double Clock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The process start in CLOCK_BOOTTIME seconds, or a negative value when unknown.
double StartBootSeconds() {
  const FileText file = ReadLocalFile("/proc/self/stat", 64 * 1024);  // the system's, never packaged
  if (!file.ok() || file.text.empty()) return -1;
  const std::string line = file.text.substr(0, file.text.find('\n'));
  // The command name (field 2) may hold spaces; fields after it follow its closing parenthesis.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  // Field 3 is the state; the start time is field 22.
  for (int i = 3; i <= 22; ++i)
    if (!(rest >> field)) return -1;
  const long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return -1;
  try {
    return double(std::stoull(field)) / double(ticks);
  } catch (...) {
    return -1;
  }
}

}  // namespace

double SecondsSinceProcessStart() {
  static const double start = StartBootSeconds();
  static const double firstCall = Clock(CLOCK_BOOTTIME);
  const double now = Clock(CLOCK_BOOTTIME);
  return start >= 0 && start <= now ? now - start : now - firstCall;
}

double ThreadCpuSeconds() { return Clock(CLOCK_THREAD_CPUTIME_ID); }

double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

double WallSeconds() { return Clock(CLOCK_MONOTONIC); }

double PeakRssMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return double(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace zem::app
