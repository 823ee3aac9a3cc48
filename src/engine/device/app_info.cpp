/*
 * Answers who the application is and what it runs on. The identity is whatever SetApplication last
 * stored in the current engine's state; the model and system strings are read on first request and
 * then kept in that same state. With no engine there is nowhere to keep them, so each call reads
 * the system again.
 */
#include "engine/device/app_info.hpp"

#include <sys/utsname.h>

#include <optional>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/file_reader.hpp"

namespace zem::Device {
namespace {

struct AppFacts {
  static constexpr int kStateRank = kStateRankDevice;
  ApplicationInfo app;
  std::optional<std::string> model, os;
};

std::string ReadModel() {
  for (const char* path : {"/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model"}) {
    // The system's own files, never packaged: read from the file system itself.
    const FileText file = ReadLocalFile(path, 4096);
    if (!file.ok() || file.text.empty()) continue;
    const std::string line = file.text.substr(0, file.text.find('\n'));
    // Firmware strings may end in blanks or a NUL; keep printable ASCII only, at most 80.
    std::string kept;
    // The limit of 80 counts kept characters, before trailing blanks are cut.
    for (char c : line)
      if (c >= 0x20 && c < 0x7F && kept.size() < 80) kept += c;
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
    // A line with nothing printable counts as no answer, and the next path is tried.
    if (!kept.empty()) return kept;
  }
  return "desktop";
}

std::string ReadOs() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace

ApplicationInfo Application() {
  Engine* e = StaticEngine();
  return e ? e->State<AppFacts>().app : ApplicationInfo{};
}

void SetApplication(ApplicationInfo info) {
  if (Engine* e = StaticEngine()) e->State<AppFacts>().app = std::move(info);
}

std::string DeviceModel() {
  Engine* e = StaticEngine();
  if (!e) return ReadModel();
  AppFacts& f = e->State<AppFacts>();
  // The fallback "desktop" is kept too, so a failed reading is not repeated.
  if (!f.model) f.model = ReadModel();
  return *f.model;
}

std::string OperatingSystem() {
  Engine* e = StaticEngine();
  if (!e) return ReadOs();
  AppFacts& f = e->State<AppFacts>();
  if (!f.os) f.os = ReadOs();
  return *f.os;
}

}  // namespace zem::Device
