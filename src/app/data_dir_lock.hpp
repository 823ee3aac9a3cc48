#pragma once
// Claims a data directory for one game at a time: an advisory lock (flock) on
// <dir>/zem-cleaner.lock, taken without waiting. The kernel drops it when the game ends in any
// way, so a killed game never locks out the next one. Two games on one directory would each
// overwrite the other's counts; the second is refused instead.
#include <string>

namespace zem::app {

class DataDirLock {
 public:
  enum class Outcome {
    Held,         // this game has the directory
    InUse,        // another game holds it
    Unavailable,  // no lock file can be opened (a read-only directory without one): not held
  };
  static constexpr const char* kFileName = "zem-cleaner.lock";

  DataDirLock() = default;
  ~DataDirLock();
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;

  // Takes the lock of dir; why says what went wrong when it is not Held.
  Outcome Take(const std::string& dir, std::string* why);

 private:
  int fd_ = -1;
};

}  // namespace zem::app
