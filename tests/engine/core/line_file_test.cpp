// The analytics file's lines: each written whole or not at all, a torn end left by an older
// run ended before the next line, and readers that skip a torn line with a count.
#include "engine/core/line_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "child_process.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/data/json_lines.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) { return ReadFile(p.string(), 1 << 20).text; }

const std::string kEvent = R"({"kind":"progression","status":"Start","p0":"1"})";

TEST(LineFile, ATornEndIsEndedAndReadersSkipItWithACount) {
  const fs::path dir = TempDir("line-file");
  struct Case {
    const char* name;
    std::string before;  // the file as an earlier run left it
    int torn;
  } cases[] = {
      {"new file", "", 0},
      {"whole lines", kEvent + "\n", 0},
      {"torn end", kEvent + "\n" + kEvent.substr(0, 20), 1},
      {"only a fragment", "{\"kind\":\"pro", 1},
      {"torn in the middle and at the end", kEvent.substr(0, 9) + "\n" + kEvent + "\n[[[[", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / "analytics.jsonl";
    fs::remove(file);
    if (!c.before.empty()) std::ofstream(file, std::ios::binary) << c.before;
    {
      LineFile f;
      std::string why;
      ASSERT_TRUE(f.Open(file.string(), &why)) << why;
      ASSERT_TRUE(f.Append(kEvent, &why)) << why;
    }
    const data::JsonLines read = data::ReadJsonLines(file.string());
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.torn, c.torn);
    ASSERT_FALSE(read.values.empty());
    EXPECT_EQ(read.values.back().dump(), nlohmann::json::parse(kEvent).dump()) << "the new line is whole";
    EXPECT_EQ(ReadAll(file).back(), '\n');
  }
  EXPECT_NE(data::ReadJsonLines((dir / "none").string()).error, "");
  EXPECT_EQ(data::ReadJsonLines("/dev/zero").error, "/dev/zero: not a regular file");
}

// A disk that fills while a line is written: the part that fitted is taken back, and once
// there is room again the next line is whole.
TEST(LineFile, ALineTheDiskCannotTakeIsLeftOutWhole) {
  const fs::path dir = TempDir("line-file-full");
  const fs::path file = dir / "analytics.jsonl";
  std::ofstream(file, std::ios::binary) << kEvent << "\n";
  const std::string before = ReadAll(file);
  // Room for a third of an event: the write stops part way, as on a full disk.
  ChildResult r =
      RunInChild({.fileSizeLimit = std::int64_t(before.size() + kEvent.size() / 3), .readOnlyDir = {}}, [&] {
        LineFile f;
        std::string why;
        if (!f.Open(file.string(), &why)) return 10;
        for (int i = 0; i < 3; ++i)
          if (f.Append(kEvent, &why)) return 11;
        return why.empty() ? 12 : 0;
      });
  ASSERT_TRUE(r.exited && r.code == 0) << r.Describe();
  EXPECT_EQ(ReadAll(file), before) << "no part of a line stays";
  LineFile f;
  std::string why;
  ASSERT_TRUE(f.Open(file.string(), &why));
  ASSERT_TRUE(f.Append(kEvent, &why)) << why;
  const data::JsonLines read = data::ReadJsonLines(file.string());
  EXPECT_EQ(read.torn, 0);
  EXPECT_EQ(read.values.size(), 2u);
}

}  // namespace
}  // namespace zem::test
