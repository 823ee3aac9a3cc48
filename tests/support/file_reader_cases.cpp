#include "file_reader_cases.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "scene_test.hpp"

namespace zem::test {

void ExpectTheFileReaderRules(FileReaderBackend read) {
  namespace fs = std::filesystem;
  using Failure = FileText::Failure;
  const fs::path dir = TempDir("file-reader");
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);  // no writer: opening it must not wait
  const fs::path loop = dir / "loop";
  fs::create_symlink(loop, loop);  // a path that is there but leads nowhere, whoever asks
  const std::string sparse = write("sparse", "x");
  fs::resize_file(sparse, 300u << 20);  // a 300 MiB file takes no memory to refuse
  struct Case {
    std::string path;
    std::uintmax_t limit;
    Failure failure;
    std::string text;  // the text read, or the error
  } cases[] = {
      {write("a.json", "{\"a\": 1}\n"), 64, Failure::None, "{\"a\": 1}\n"},
      {write("empty", ""), 64, Failure::None, ""},
      {write("at-limit", std::string(16, 'z')), 16, Failure::None, std::string(16, 'z')},
      {write("over", std::string(17, 'z')), 16, Failure::TooLarge, "larger than 16 bytes"},
      {sparse, 1u << 20, Failure::TooLarge, "larger than 1 MiB"},
      {(dir / "missing").string(), 64, Failure::Missing, "no such file"},
      {(dir / "missing" / "below").string(), 64, Failure::Missing, "no such file"},
      {"", 64, Failure::Missing, "no such file"},
      {dir.string(), 64, Failure::NotRegular, "not a regular file"},
      {"/dev/zero", 1u << 20, Failure::NotRegular, "not a regular file"},
      {fifo, 64, Failure::NotRegular, "not a regular file"},
      {loop.string(), 64, Failure::Unreadable, "cannot be read: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    const FileText r = read(c.path, c.limit);
    EXPECT_EQ(r.failure, c.failure) << c.path << ": " << r.error;
    EXPECT_EQ(r.ok() ? r.text : r.error, c.text) << c.path;
    if (!r.ok()) {
      EXPECT_TRUE(r.text.empty()) << c.path;
    }
  }
  EXPECT_EQ(FileError("/x/y.json", read("/dev/zero", 64)), "/x/y.json: not a regular file");
}

}  // namespace zem::test
