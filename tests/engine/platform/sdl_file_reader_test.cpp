// The file reader's back-end over SDL_RWops keeps the reader's rules: the same cases as the
// reader over the operating system's files, and files that do not know their size.
#include "engine/platform/sdl_file_reader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_reader_cases.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using Failure = FileText::Failure;

TEST(SdlFileReader, ReadsRegularFilesWithinTheLimitAndRefusesTheRest) { ExpectTheFileReaderRules(&ReadSdlFile); }

// /proc's files are regular but say they are empty: the reading alone keeps to the limit.
TEST(SdlFileReader, AFileThatDoesNotKnowItsSizeIsReadUpToTheLimit) {
  const FileText whole = ReadSdlFile("/proc/self/status", 64 << 10);
  ASSERT_TRUE(whole.ok()) << whole.error;
  EXPECT_EQ(whole.text.rfind("Name:", 0), 0u) << whole.text.substr(0, 80);
  const FileText over = ReadSdlFile("/proc/self/status", 64);
  EXPECT_EQ(over.failure, Failure::TooLarge);
  EXPECT_EQ(over.error, "larger than 64 bytes");
  EXPECT_TRUE(over.text.empty());
}

TEST(SdlFileReader, InstalledItReadsEveryFile) {
  const std::filesystem::path file = TempDir("sdl-reader") / "a.json";
  std::ofstream(file) << "{\"a\": 1}";
  UseSdlFileReader();
  const std::string name = FileReaderName();
  const FileText r = ReadFile(file.string(), 64);
  SetFileReaderBackend(nullptr);
  EXPECT_EQ(name, "SDL_RWops");
  EXPECT_EQ(r.text, "{\"a\": 1}");
}

// The program's sources read files only through the reader: no stream or stdio handle opened
// for reading anywhere else (writing files is theirs to do).
TEST(SdlFileReader, NoSourceOpensAFileForReadingBesideTheReader) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZEM_SOURCE_DIR) / "src")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(entry.path());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      const std::size_t fopen = line.find("fopen(");
      const bool readingFopen = fopen != std::string::npos && line.find("\"w", fopen) == std::string::npos &&
                                line.find("\"a", fopen) == std::string::npos;
      if (line.find("ifstream") != std::string::npos || line.find("std::fstream") != std::string::npos ||
          readingFopen ||
          (line.find("SDL_RWFromFile(") != std::string::npos && entry.path().filename() != "sdl_file_reader.cpp"))
        found.push_back(fs::relative(entry.path(), ZEM_SOURCE_DIR).string() + ":" + std::to_string(number) + ": " +
                        line);
    }
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace zem::test
