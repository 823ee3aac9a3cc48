#include "engine/device/device.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"

namespace zem::Device {
namespace {

// Device facts of one engine.
struct DeviceFacts {
  static constexpr int kStateRank = kStateRankDevice;
  std::mutex mutex;
  std::string chosen;  // set by SetDataDirectory; empty = the per-user default
};

std::string DefaultDataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return (std::filesystem::path(xdg) / "zem-cleaner").string();
  const char* home = std::getenv("HOME");
  std::error_code ec;  // no usable temp directory either: "/tmp" (the store then says why it cannot save)
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path(ec);
  if (base.empty()) base = "/tmp";
  return (base / ".local" / "share" / "zem-cleaner").string();
}

}  // namespace

std::string DataDirectory() {
  std::string dir;
  if (Engine* e = StaticEngine()) {
    DeviceFacts& d = e->State<DeviceFacts>();
    std::lock_guard lock(d.mutex);
    dir = d.chosen;
  }
  if (dir.empty()) dir = DefaultDataDirectory();
  // Made sure of on every call (a stat when it exists): tests and users may remove it.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) Log::Error("cannot create the data directory " + dir + ": " + ec.message());
  return dir;
}

void SetDataDirectory(const std::string& dir) {
  Engine* e = StaticEngine();
  if (!e) {
    Log::Error("Device.SetDataDirectory: no engine; the data directory stays the default");
    return;
  }
  DeviceFacts& d = e->State<DeviceFacts>();
  std::lock_guard lock(d.mutex);
  d.chosen = dir;
}

std::string Platform() { return "desktop"; }

}  // namespace zem::Device
