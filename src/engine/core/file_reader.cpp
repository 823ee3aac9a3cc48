/*
 * Reads a whole file as text under a byte limit, and reports failure as a kind plus a message in
 * the returned value. ReadFile hands the request to the installed backend, or to ReadLocalFile
 * when there is none. The backend and its name are process-wide atomics, so a change applies to
 * later reads everywhere.
 */
#include "engine/core/file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace zem {
namespace {

std::atomic<FileReaderBackend> gBackend{nullptr};
std::atomic<const char*> gBackendName{nullptr};

// Closes the descriptor at scope end.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

FileText FileFailed(FileText::Failure failure, std::string error) {
  FileText r;
  r.failure = failure;
  r.error = std::move(error);
  return r;
}

FileText FileTooLarge(std::uintmax_t maxBytes) {
  return FileFailed(FileText::Failure::TooLarge, "larger than " + ByteCount(maxBytes));
}

// Uses a larger unit only when it divides exactly, so no figure is rounded: 2097152 gives "2 MiB",
// 1049600 gives "1025 KiB", 1536 stays "1536 bytes".
std::string ByteCount(std::uintmax_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// For Missing, the caller's noun replaces the stored error: path "a.json" and what "level" give
// "a.json: no such level".
std::string FileError(const std::string& path, const FileText& result, const std::string& what) {
  return path + ": " + (result.failure == FileText::Failure::Missing ? "no such " + what : result.error);
}

FileText ReadLocalFile(const std::string& path, std::uintmax_t maxBytes) {
  if (path.empty()) return FileFailed(FileText::Failure::Missing, "no such file");
  // Non-blocking, so that opening a FIFO with no writer does not wait; reads of a regular
  // file are unaffected.
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (f.fd < 0) {
    // ENOTDIR means a parent in the path is not a directory, so the file counts as absent too.
    if (errno == ENOENT || errno == ENOTDIR) return FileFailed(FileText::Failure::Missing, "no such file");
    return FileFailed(FileText::Failure::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(f.fd, &st) != 0)
    return FileFailed(FileText::Failure::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
  // Directories and FIFOs can open successfully above, so they are turned away here, before any
  // read.
  if (!S_ISREG(st.st_mode)) return FileFailed(FileText::Failure::NotRegular, "not a regular file");
  if (std::uintmax_t(st.st_size) > maxBytes) return FileTooLarge(maxBytes);
  // Reads to the end, not only the size fstat gave: a file that grows meanwhile is refused
  // once it passes the limit.
  return ReadStreamWithin(std::uintmax_t(st.st_size), maxBytes, [&](char* at, std::size_t bytes, std::string* why) {
    for (;;) {
      // A read interrupted by a signal is retried; 0 means end of file, and a negative count
      // leaves with its reason in why.
      const ssize_t n = ::read(f.fd, at, bytes);
      if (n >= 0 || errno != EINTR) {
        if (n < 0) *why = std::strerror(errno);
        return (long long)n;
      }
    }
  });
}

FileText ReadFile(const std::string& path, std::uintmax_t maxBytes) {
  // Loaded once, so the pointer tested is the pointer called even if the backend changes
  // meanwhile.
  FileReaderBackend backend = gBackend.load();
  return backend ? backend(path, maxBytes) : ReadLocalFile(path, maxBytes);
}

// Only the name's pointer is kept, so its text must outlive the installation; a null backend
// restores local reading and drops the name.
void SetFileReaderBackend(FileReaderBackend backend, const char* name) {
  gBackendName.store(backend ? name : nullptr);
  gBackend.store(backend);
}

std::string FileReaderName() {
  const char* name = gBackendName.load();
  return name ? name : "local files";
}

}  // namespace zem
