#include "engine/device/device.hpp"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/core/log.hpp"

namespace zem::Device {
namespace {

struct DataDir {
  std::mutex mutex;
  std::string chosen;  // set by SetDataDirectory; empty = the per-user default
};

DataDir& State() {
  static DataDir d;
  return d;
}

std::string DefaultDataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return (std::filesystem::path(xdg) / "zem-cleaner").string();
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
  return (base / ".local" / "share" / "zem-cleaner").string();
}

}  // namespace

std::string DataDirectory() {
  DataDir& d = State();
  std::lock_guard lock(d.mutex);
  std::string dir = d.chosen.empty() ? DefaultDataDirectory() : d.chosen;
  // Made sure of on every call (a stat when it exists): tests and users may remove it.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) Log::Error("cannot create the data directory " + dir + ": " + ec.message());
  return dir;
}

void SetDataDirectory(const std::string& dir) {
  DataDir& d = State();
  std::lock_guard lock(d.mutex);
  d.chosen = dir;
}

std::string Platform() { return "desktop"; }

}  // namespace zem::Device
