// The key-value store: kinds and conversions, persistence, surviving a killed process, and
// damaged or unusable files.
#include "engine/store/store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"
#include "scene_test.hpp"
#include "support/file_text.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

// Adds one for each captured line at error level. The count runs from the start of the capture or
// the last ClearCapture, so a test that checks several cases in a row has to clear between them.
int ErrorLines() {
  int n = 0;
  for (const LogLine& l : Log::Captured()) n += l.level == LogLevel::Error;
  return n;
}

// Gives each test its own engine and directory, so log lines, the default store and files do not
// carry over from one test to the next. The engine is made current before the log is set up. No
// store is opened here: each test opens its own on path, often after preparing the file first.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();  // the log capture and the default store live in it
    current.emplace(*engine);
    Log::SetStderr(false);
    dir = TempDir("store");
    path = (dir / "store.sqlite3").string();
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::unique_ptr<Engine> engine;
  std::optional<Engine::CurrentScope> current;  // ends before the engine
  fs::path dir;
  std::string path;
};

TEST_F(Store, KindsRoundTripAndConvertSensibly) {
  KeyValueStore s(path);
  ASSERT_FALSE(s.inMemory());
  const std::int32_t ints[] = {0, -1, 7, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()};
  for (std::int32_t v : ints) {
    s.SetInt("i", v);
    // The default 99 is not among the values, so a value that was not stored cannot pass as one
    // that was.
    EXPECT_EQ(s.GetInt("i", 99), v);
  }
  const float floats[] = {0.0f, -2.5f, 1e-30f, 3.4e38f, 0.1f};
  for (float v : floats) {
    s.SetFloat("f", v);
    EXPECT_EQ(s.GetFloat("f", 99), v);  // bit-exact, not just near
  }
  // The length 10 counts the NUL inside: 3 letters, the NUL and 6 letters. Without it the string
  // would end at "nul".
  const std::string strings[] = {"", "plain", "уровень 5 ✓", std::string("nul\0inside", 10)};
  for (const std::string& v : strings) {
    s.SetString("s", v);
    EXPECT_EQ(s.GetString("s", "default"), v);
  }

  // One write and what each getter must then return. A result equal to the default passed in the
  // loop below (42, -1 or "def") means that the stored kind does not convert to the one asked for.
  struct Conversion {
    const char* what;
    std::function<void()> set;
    std::int32_t asInt;
    float asFloat;
    std::string asString;
  };
  // Floats convert to int by dropping the fraction, so -3.75 gives -3, but 1e20 is beyond the
  // int32 range and gives the default 42. Strings are not parsed, so "17" reads as 42 and -1, and
  // numbers are not turned into text.
  const Conversion conversions[] = {
      {"int as float", [&] { s.SetInt("k", 12); }, 12, 12.0f, "def"},
      {"float toward zero", [&] { s.SetFloat("k", -3.75f); }, -3, -3.75f, "def"},
      {"float beyond int", [&] { s.SetFloat("k", 1e20f); }, 42, 1e20f, "def"},
      {"infinite float", [&] { s.SetFloat("k", -std::numeric_limits<float>::infinity()); }, 42,
       -std::numeric_limits<float>::infinity(), "def"},
      {"numeric string", [&] { s.SetString("k", "17"); }, 42, -1, "17"},
  };
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.what);
    // The write happens here, not when the table is built. All cases share the key "k", so each
    // one also replaces a value that may be of another kind.
    c.set();
    EXPECT_EQ(s.GetInt("k", 42), c.asInt);
    EXPECT_EQ(s.GetFloat("k", -1), c.asFloat);
    EXPECT_EQ(s.GetString("k", "def"), c.asString);
    EXPECT_TRUE(s.Has("k"));
  }

  s.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  // NaN is unequal to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(s.GetFloat("nan", 1)));
  EXPECT_EQ(s.GetInt("nan", 42), 42);

  EXPECT_FALSE(s.Has("missing"));
  EXPECT_EQ(s.GetInt("missing", -5), -5);
  EXPECT_EQ(s.GetString("missing", "none"), "none");
  // Missing keys and values that do not convert are ordinary cases: they give the default without
  // an error in the log.
  EXPECT_EQ(ErrorLines(), 0);
}

TEST_F(Store, ValuesPersistAcrossReopen) {
  {
    KeyValueStore s(path);
    s.SetInt("Zem_cleaner_004_current_level", 3);
    s.SetFloat("VSM_LifetimeDuration", 12.5f);
    s.SetString("name", "x");
    s.SetInt("gone", 1);
    s.Delete("gone");
    // Deleting a key that does not exist must do nothing, and the error count at the end shows
    // that it is not logged as an error either.
    s.Delete("never there");
    s.Flush();
  }
  {
    KeyValueStore s(path);
    EXPECT_EQ(s.GetInt("Zem_cleaner_004_current_level"), 3);
    EXPECT_EQ(s.GetFloat("VSM_LifetimeDuration"), 12.5f);
    EXPECT_EQ(s.GetString("name"), "x");
    EXPECT_FALSE(s.Has("gone"));
    // No Flush follows, so closing the store at the end of the block has to be enough to keep the
    // deletion.
    s.DeleteAll();
  }
  KeyValueStore s(path);
  EXPECT_FALSE(s.Has("name"));
  EXPECT_EQ(ErrorLines(), 0);
}

// The first store is closed before the fork, because an SQLite connection must not be carried into
// a child process. It leaves counter at 1, so reading 2 afterwards can only come from the child's
// write.
TEST_F(Store, ValueSurvivesAProcessKilledRightAfterSet) {
  {
    KeyValueStore s(path);
    s.SetInt("counter", 1);
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // SIGKILL runs no destructors, so the child's store is never closed or flushed. What the parent
  // reads back must have reached the file within the Set calls themselves.
  if (child == 0) {
    KeyValueStore s(path);
    s.SetInt("counter", 2);
    s.SetString("last", "written by the killed process");
    ::kill(::getpid(), SIGKILL);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Confirms that the child died by the signal. A normal exit would not test what a kill leaves
  // behind.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  KeyValueStore s(path);
  EXPECT_FALSE(s.inMemory());
  EXPECT_EQ(s.GetInt("counter"), 2);
  EXPECT_EQ(s.GetString("last"), "written by the killed process");
}

// Bytes of a real store file, whole or cut short.
std::string RealStoreBytes(const fs::path& dir) {
  // A file of its own, apart from the path under test, so making the model does not create the
  // store that is to be damaged.
  fs::path p = dir / "model.sqlite3";
  {
    KeyValueStore s(p.string());
    // 400 values of 200 bytes are 80,000 bytes, so the file spans many pages and damage past the
    // first one hits stored data. The letter follows the index: key1 holds 200 times 'b', which
    // the damage test looks for.
    for (int i = 0; i < 400; ++i) s.SetString("key" + std::to_string(i), std::string(200, char('a' + i % 26)));
  }  // closing checkpoints the log into the main file
  return ReadFileText(p);
}

// The bytes come from a function because the table of cases is built before a fixture, and so a
// directory to make a model store in, exists.
struct Damage {
  const char* name;
  std::function<std::string(const fs::path& dir)> bytes;
  bool stillReads = false;  // its values read back, so they go on in the fresh store
};

class DamagedStore : public Store, public ::testing::WithParamInterface<Damage> {};

// Puts the damaged bytes at path and opens a store there. The store must move the file aside
// unchanged, name the new place in an error line and go on with a fresh file that can be written,
// not fall back to memory.
TEST_P(DamagedStore, IsMovedAsideAndAFreshStoreWorks) {
  const std::string bad = GetParam().bytes(dir);
  WriteFileText(path, bad);
  // The log file has to move along with its main file. Left in place, it would lie beside the
  // fresh store, to which it does not belong.
  WriteFileText(path + "-wal", "junk log");

  {
    KeyValueStore s(path);
    EXPECT_FALSE(s.inMemory());
    if (GetParam().stillReads)
      EXPECT_EQ(s.GetString("key1"), std::string(200, 'b'));
    else
      EXPECT_FALSE(s.Has("key1"));
    s.SetInt("fresh", 5);
    EXPECT_EQ(s.GetInt("fresh"), 5);
  }
  auto lines = Log::Captured();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const LogLine& l) {
    return l.level == LogLevel::Error && l.text.find(path + ".corrupt-1") != std::string::npos;
  })) << "the error line says where the damaged file went";
  ASSERT_TRUE(fs::exists(path + ".corrupt-1"));
  EXPECT_EQ(ReadFileText(path + ".corrupt-1"), bad);
  EXPECT_EQ(ReadFileText(path + ".corrupt-1-wal"), "junk log");

  // The store above is closed by now, so this is a true reopen.
  KeyValueStore again(path);  // the fresh file is healthy: nothing more is moved
  EXPECT_EQ(again.GetInt("fresh"), 5);
  EXPECT_FALSE(fs::exists(path + ".corrupt-2"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedStore,
                         ::testing::Values(Damage{"Garbage", [](const fs::path&) { return std::string(5000, '\x5a'); }},
                                           Damage{"ShortFile", [](const fs::path&) { return std::string("SQLite"); }},
                                           Damage{"HeaderThenGarbage",
                                                  [](const fs::path&) {
                                                    // The 16 bytes are the 15 characters and the closing
                                                    // NUL, which together form SQLite's file signature.
                                                    // The file passes for a database until the rest of
                                                    // its header is read.
                                                    return std::string("SQLite format 3", 16) +
                                                           std::string(8192, '\x7f');
                                                  }},
                                           Damage{"TruncatedStore",
                                                  [](const fs::path& d) {
                                                    std::string b = RealStoreBytes(d);
                                                    // The header and first pages stay whole, but pages
                                                    // that they refer to are cut off.
                                                    return b.substr(0, b.size() / 3);
                                                  }},
                                           Damage{"FileFormatFromTheFuture",
                                                  [](const fs::path& d) {
                                                    std::string b = RealStoreBytes(d);
                                                    b[18] = b[19] = 9;  // read and write versions
                                                    return b;
                                                  }},
                                           // Readable, but SQLite then opens it for reading only.
                                           Damage{"WriteVersionFromTheFuture",
                                                  [](const fs::path& d) {
                                                    std::string b = RealStoreBytes(d);
                                                    // Only the write version, byte 18, is raised. The
                                                    // read version in byte 19 stays as it was, so the
                                                    // values can still be read and carried over, which
                                                    // is why this case sets stillReads.
                                                    b[18] = 10;
                                                    return b;
                                                  },
                                                  true},
                                           Damage{"ScribbledPages",
                                                  [](const fs::path& d) {
                                                    std::string b = RealStoreBytes(d);
                                                    // Starts at the second 4096-byte page, so the header
                                                    // stays whole and the file still opens as a
                                                    // database. In each later page 64 bytes are
                                                    // overwritten from offset 8 on, which destroys the
                                                    // page's inner structure.
                                                    for (std::size_t i = 4096; i + 64 < b.size(); i += 4096)
                                                      b.replace(i + 8, 64, 64, '\xee');
                                                    return b;
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each round closes its store before the next one overwrites the file. The round number makes the
// contents differ, so the last check would notice if the second file had replaced the first one
// under either name.
TEST_F(Store, EachDamagedFileGetsItsOwnAsideName) {
  for (int round = 1; round <= 2; ++round) {
    WriteFileText(path, "not a database " + std::to_string(round) + std::string(2000, '.'));
    KeyValueStore s(path);
    EXPECT_FALSE(s.inMemory());
  }
  EXPECT_TRUE(fs::exists(path + ".corrupt-1"));
  EXPECT_TRUE(fs::exists(path + ".corrupt-2"));
  EXPECT_NE(ReadFileText(path + ".corrupt-1"), ReadFileText(path + ".corrupt-2"));
}

TEST_F(Store, UnusablePathFallsBackToMemory) {
  WriteFileText(dir / "plain-file", "x");
  fs::create_directories(dir / "a-directory");
  // The first path runs through a plain file, where no directory can be made, and the second is
  // itself a directory, which cannot be opened as a database.
  const std::string paths[] = {(dir / "plain-file" / "store.sqlite3").string(), (dir / "a-directory").string(), ""};
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    // Without this, errors from an earlier path would satisfy the check for the next one.
    Log::ClearCapture();
    KeyValueStore s(p);
    EXPECT_TRUE(s.inMemory());
    EXPECT_GE(ErrorLines(), 1);
    s.SetString("k", "v");
    EXPECT_EQ(s.GetString("k"), "v");
  }
  EXPECT_TRUE(fs::is_directory(dir / "a-directory"));  // not mistaken for a damaged file
  EXPECT_EQ(ReadFileText(dir / "plain-file"), "x");
}

TEST_F(Store, DefaultOpensInTheDataDirectoryOnFirstUse) {
  // Set before the first use of the default store, since that is when the file is opened. The test
  // does not create the data directory itself.
  Device::SetDataDirectory((dir / "data").string());
  KeyValueStore::OpenDefault("");
  KeyValueStore::Default().SetInt("k", 4);
  EXPECT_EQ(KeyValueStore::Default().path(), (dir / "data" / "store.sqlite3").string());
  EXPECT_TRUE(fs::exists(dir / "data" / "store.sqlite3"));

  KeyValueStore::OpenDefault(path);  // replaced, and the first file closed
  EXPECT_FALSE(KeyValueStore::Default().Has("k"));
  KeyValueStore::OpenDefault((dir / "data" / "store.sqlite3").string());
  // The 4 comes back from disk, as the default store was on another file in between.
  EXPECT_EQ(KeyValueStore::Default().GetInt("k"), 4);
  KeyValueStore::OpenDefault("");
}

}  // namespace
}  // namespace zem::test
