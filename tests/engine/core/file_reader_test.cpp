// The one reader of whole files: regular files within a size limit only, refused before
// anything is read, and a back-end that can be swapped.
#include "engine/core/file_reader.hpp"

#include <gtest/gtest.h>

#include "file_reader_cases.hpp"

namespace zem::test {
namespace {

using Failure = FileText::Failure;

TEST(FileReader, ReadsRegularFilesWithinTheLimitAndRefusesTheRest) {
  ExpectTheFileReaderRules(&ReadFile);
  EXPECT_EQ(ByteCount(64 << 10), "64 KiB");
}

FileText Packaged(const std::string& path, std::uintmax_t maxBytes) {
  if (path.rfind("pkg:", 0) == 0) {
    FileText r;
    r.text = "packaged " + path.substr(4);
    return r;
  }
  return ReadLocalFile(path, maxBytes);
}

TEST(FileReader, EveryReadGoesThroughTheInstalledBackend) {
  SetFileReaderBackend(&Packaged, "packaged files");
  const FileText packaged = ReadFile("pkg:scene.json", 64);
  const FileText device = ReadFile("/dev/zero", 64);
  const std::string name = FileReaderName();
  SetFileReaderBackend(nullptr);
  EXPECT_EQ(name, "packaged files");
  EXPECT_EQ(FileReaderName(), "local files");
  EXPECT_EQ(packaged.text, "packaged scene.json");
  EXPECT_EQ(device.failure, Failure::NotRegular);
  EXPECT_EQ(ReadFile("pkg:scene.json", 64).failure, Failure::Missing) << "the local files again";
}

}  // namespace
}  // namespace zem::test
