/*
 * Works out where the application's files go and makes sure that directory exists. DataDirectory
 * takes the directory chosen for the current engine, or else gathers the environment, the SDL path
 * and the temporary directory into a DataDirectorySources and lets ChooseDataDirectory pick. That
 * choice touches no engine or environment itself, so its order can be exercised with made-up
 * sources.
 */
#include "engine/device/device.hpp"

#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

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

#ifdef __ANDROID__
constexpr bool kOnPhone = true;
#else
constexpr bool kOnPhone = false;
#endif

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string DefaultDataDirectory() {
  // The chosen field stays empty here, because DataDirectory has already looked at the engine's
  // own choice.
  DataDirectorySources sources;
  sources.xdgDataHome = Env("XDG_DATA_HOME");
  sources.home = Env("HOME");
  sources.platform = &PlatformDataDirectory;
  sources.onPhone = kOnPhone;
  // With an error code the call does not throw; on failure the path is empty and
  // ChooseDataDirectory falls back to /tmp.
  std::error_code ec;
  sources.temp = std::filesystem::temp_directory_path(ec).string();
  return ChooseDataDirectory(sources);
}

}  // namespace

std::string DataDirectory() {
  std::string dir;
  if (Engine* e = StaticEngine()) {
    DeviceFacts& d = e->State<DeviceFacts>();
    // Held just for the copy, so creating the directory and logging happen outside the lock.
    std::lock_guard lock(d.mutex);
    dir = d.chosen;
  }
  // Setting an empty directory therefore brings the default back.
  if (dir.empty()) dir = DefaultDataDirectory();
  // Made sure of on every call (a stat when it exists): tests and users may remove it.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A failure is logged and the path is returned all the same, so callers can still meet a
  // directory that does not exist.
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

std::string ChooseDataDirectory(const DataDirectorySources& sources) {
  namespace fs = std::filesystem;
  if (!sources.chosen.empty()) return sources.chosen;
  if (!sources.xdgDataHome.empty()) return (fs::path(sources.xdgDataHome) / "zem-cleaner").string();
  // An empty answer from the platform falls through to the home directory.
  if (sources.platform && sources.onPhone)
    if (std::string platform = sources.platform(); !platform.empty()) return platform;
  if (!sources.home.empty()) return (fs::path(sources.home) / ".local" / "share" / "zem-cleaner").string();
  const fs::path temp = sources.temp.empty() ? fs::path("/tmp") : fs::path(sources.temp);
  return (temp / ".local" / "share" / "zem-cleaner").string();
}

std::string PlatformDataDirectory() {
  char* path = SDL_GetPrefPath("", "zem-cleaner");
  if (!path) return "";
  // Copied before SDL's buffer is freed. The trimming below stops at one character, so a bare "/"
  // survives.
  std::string dir = path;
  SDL_free(path);
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}

std::string Platform() { return "desktop"; }

}  // namespace zem::Device
