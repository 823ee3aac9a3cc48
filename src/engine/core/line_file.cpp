#include "engine/core/line_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zem {
namespace {

// Writes all of bytes at the end of the file; on a short write the file is cut back to the
// size it had, so it never keeps part of them. False with errno's text in why.
bool WriteWhole(int fd, std::string_view bytes, std::string* why) {
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : ENOSPC;
    if (why) *why = std::strerror(err);
    if (done > 0 && regular && ::ftruncate(fd, st.st_size) != 0 && why) *why += " (and the part written stays)";
    return false;
  }
  return true;
}

}  // namespace

LineFile::~LineFile() { Close(); }

void LineFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  endFragment_ = false;
}

bool LineFile::Open(const std::string& path, std::string* why) {
  Close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    char last = '\n';
    if (::pread(fd_, &last, 1, st.st_size - 1) != 1) {
      // O_WRONLY: the last byte cannot be read back this way; look through a second handle.
      const int rd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (rd >= 0) {
        if (::pread(rd, &last, 1, st.st_size - 1) != 1) last = '\n';
        ::close(rd);
      }
    }
    if (last != '\n') endFragment_ = !WriteWhole(fd_, "\n", nullptr);
  }
  return true;
}

bool LineFile::Append(std::string_view line, std::string* why) {
  if (fd_ < 0) {
    if (why) *why = "not open";
    return false;
  }
  std::string bytes;
  bytes.reserve(line.size() + 2);
  if (endFragment_) bytes += '\n';
  bytes += line;
  bytes += '\n';
  if (!WriteWhole(fd_, bytes, why)) return false;
  endFragment_ = false;
  return true;
}

}  // namespace zem
