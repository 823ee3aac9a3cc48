/*
 * Opens or creates the lock file, then tries a non-blocking exclusive flock on it; the open
 * descriptor is the lock, so it stays in fd_ until destruction.
 */
#include "app/data_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zem::app {

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

DataDirLock::Outcome DataDirLock::Take(const std::string& dir, std::string* why) {
  const std::string path = (std::filesystem::path(dir) / kFileName).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  // A read-only directory may still hold the file from an earlier run; a lock needs no writing.
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (why) *why = path + ": " + std::strerror(errno);
    return Outcome::Unavailable;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first, since close may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) {
      if (why) *why = "another game is running on the data directory " + dir;
      return Outcome::InUse;
    }
    if (why) *why = path + ": " + std::strerror(err);
    return Outcome::Unavailable;
  }
  // The earlier lock is dropped only once the new one is held, so a failed Take leaves it in
  // place. Taking the same directory again reports InUse, as flock treats each open separately.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return Outcome::Held;
}

}  // namespace zem::app
