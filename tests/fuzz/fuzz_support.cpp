/*
 * Holds the state that fuzz targets share across the many inputs of one process. The scratch
 * directory and the quiet engine are function-local statics, made on the first call and handed out
 * by reference afterwards. Targets that build an engine for each input use only the directory, the
 * file writer and the failure exit.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace zem::fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    // In memory when there is a tmpfs: the store's checkpoints sync their files.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    // The process id keeps fuzzers that run side by side out of each other's files.
    auto d = base / ("zem-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  // Registered after dir is built, so at exit the handler runs before dir is destroyed and can
  // still read it.
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

Engine& QuietEngine() {
  static Engine engine;
  static const bool quiet = [] {
    engine.logSinks().SetStderr(false);
    engine.logSinks().SetCapture(false);
    return true;
  }();
  // Declared after engine, so it is destroyed first and never outlives the engine it refers to.
  static Engine::CurrentScope current(engine);
  (void)quiet;
  return engine;
}

void Broken(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace zem::fuzz
