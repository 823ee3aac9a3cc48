#include "engine/platform/sdl_file_reader.hpp"

#include <sys/stat.h>

#include <SDL_rwops.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zem {
namespace {

// Closes the stream at scope end.
struct Stream {
  SDL_RWops* rw;
  ~Stream() {
    if (rw) SDL_RWclose(rw);
  }
};

}  // namespace

FileText ReadSdlFile(const std::string& path, std::uintmax_t maxBytes) {
  if (path.empty()) return FileFailed(FileText::Failure::Missing, "no such file");
  // SDL opens files with stdio, which waits on a FIFO with no writer and happily opens a
  // directory or a device: the file system is asked first what the path is.
  struct stat st {};
  const bool local = ::stat(path.c_str(), &st) == 0;
  if (local) {
    if (!S_ISREG(st.st_mode)) return FileFailed(FileText::Failure::NotRegular, "not a regular file");
    if (std::uintmax_t(st.st_size) > maxBytes) return FileTooLarge(maxBytes);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return FileFailed(FileText::Failure::Unreadable, std::string("cannot be read: ") + std::strerror(errno));
  } else {
#ifndef __ANDROID__
    return FileFailed(FileText::Failure::Missing, "no such file");
#endif
    // On Android: an asset of the package, which has no path on the file system.
  }

  SDL_ClearError();
  Stream f{SDL_RWFromFile(path.c_str(), "rb")};
  if (!f.rw) {
    if (!local) return FileFailed(FileText::Failure::Missing, "no such file");
    return FileFailed(FileText::Failure::Unreadable, std::string("cannot be read: ") + SDL_GetError());
  }
  // The stream's own size (an asset's length): checked before reading, as the local file's
  // was. Some files do not know theirs (/proc); then the reading alone keeps to the limit.
  const Sint64 size = SDL_RWsize(f.rw);
  if (size >= 0 && std::uintmax_t(size) > maxBytes) return FileTooLarge(maxBytes);
  // Reads to the end, not only the size given: a file that grows meanwhile is refused once
  // it passes the limit.
  return ReadStreamWithin(std::uintmax_t(std::max<Sint64>(size, 0)), maxBytes,
                          [&](char* at, std::size_t bytes, std::string* why) {
                            SDL_ClearError();
                            const std::size_t n = SDL_RWread(f.rw, at, 1, bytes);
                            // Nothing read: the end, or a failure SDL has put in its error.
                            if (const char* e = SDL_GetError(); n == 0 && e && *e) {
                              *why = e;
                              return -1LL;
                            }
                            return (long long)n;
                          });
}

void UseSdlFileReader() { SetFileReaderBackend(&ReadSdlFile, kSdlFileReaderName); }

}  // namespace zem
