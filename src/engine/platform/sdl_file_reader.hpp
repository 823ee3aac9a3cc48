#pragma once
// The file reader's back-end over SDL's SDL_RWops: on a phone the game's data files lie inside
// the package, where only SDL reaches them; on the desktop the same code opens ordinary files.
// It keeps the reader's rules (engine/core/file_reader.hpp): only a regular file, at most
// maxBytes, the size checked before anything is read, a file that grows past the limit
// refused.
#include <cstdint>
#include <string>

#include "engine/core/file_reader.hpp"

namespace zem {

// The name the back-end is installed under (the log's "file reader: SDL_RWops").
inline constexpr const char* kSdlFileReaderName = "SDL_RWops";

// Reads path whole through SDL_RWFromFile. A path on the local file system is looked at first
// (a directory, a device or a FIFO is refused without opening it, a file over the limit
// without reading it); on Android a path that is not there is looked for among the
// package's assets.
FileText ReadSdlFile(const std::string& path, std::uintmax_t maxBytes);

// Installs ReadSdlFile as the back-end of every ReadFile: the program does this first thing.
void UseSdlFileReader();

}  // namespace zem
