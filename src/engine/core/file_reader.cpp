#include "engine/core/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace zem {
namespace {

std::atomic<FileReaderBackend> gBackend{nullptr};

FileText Failed(FileText::Failure failure, std::string error) {
  FileText r;
  r.failure = failure;
  r.error = std::move(error);
  return r;
}

FileText TooLarge(std::uintmax_t maxBytes) {
  return Failed(FileText::Failure::TooLarge, "larger than " + ByteCount(maxBytes));
}

// Closes the descriptor at scope end.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string ByteCount(std::uintmax_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string FileError(const std::string& path, const FileText& result, const std::string& what) {
  return path + ": " + (result.failure == FileText::Failure::Missing ? "no such " + what : result.error);
}

FileText ReadLocalFile(const std::string& path, std::uintmax_t maxBytes) {
  if (path.empty()) return Failed(FileText::Failure::Missing, "no such file");
  // Non-blocking, so that opening a FIFO with no writer does not wait; reads of a regular
  // file are unaffected.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (f.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Failed(FileText::Failure::Missing, "no such file");
    return Failed(FileText::Failure::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0)
    return Failed(FileText::Failure::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Failed(FileText::Failure::NotRegular, "not a regular file");
  if (std::uintmax_t(st.st_size) > maxBytes) return TooLarge(maxBytes);
  // Reads to the end, not only the size fstat gave: a file that grows meanwhile is refused
  // once it passes the limit (the buffer never holds more than one byte beyond it).
  FileText r;
  r.text.resize(std::size_t(st.st_size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == r.text.size()) {
      if (have > maxBytes) return TooLarge(maxBytes);
      r.text.resize(std::size_t(std::min<std::uintmax_t>(maxBytes + 1, std::uintmax_t(have) * 2 + 4096)));
    }
    const ssize_t n = ::read(f.fd, r.text.data() + have, r.text.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(FileText::Failure::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
    }
    if (n == 0) break;
    have += std::size_t(n);
  }
  if (have > maxBytes) return TooLarge(maxBytes);
  r.text.resize(have);
  return r;
}

FileText ReadFile(const std::string& path, std::uintmax_t maxBytes) {
  FileReaderBackend backend = gBackend.load();
  return backend ? backend(path, maxBytes) : ReadLocalFile(path, maxBytes);
}

void SetFileReaderBackend(FileReaderBackend backend) { gBackend.store(backend); }

}  // namespace zem
