#pragma once
// Writes an RGBA picture as a PNG file through libpng, tuned for speed over size: zlib's
// fastest level and the "up" row filter, which suits rendered rooms (large flat areas). A run
// that saves a picture of every stage spends most of its time here otherwise.
#include <string>
#include <vector>

namespace zem::app {

// rgba: width * height * 4 bytes, top row first. False, with a message naming the path, when the
// file cannot be made or written.
[[nodiscard]] bool WritePngFile(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba,
                                std::string& error);

}  // namespace zem::app
