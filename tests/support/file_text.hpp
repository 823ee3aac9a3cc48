#pragma once
// A whole file's bytes in a string, a file made of a string's bytes, and a JSON file: for tests
// that look at or damage the files the game writes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace zem::test {

inline std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFileText(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A JSON file, comments allowed (scene files may hold some); throws when it is not JSON.
inline nlohmann::json ReadJsonFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  return nlohmann::json::parse(in, nullptr, true, true);
}

}  // namespace zem::test
