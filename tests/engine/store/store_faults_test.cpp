// The store and the log under faults of the machine: a full disk (a file-size limit in a
// forked child), a read-only data directory, a file damaged in a way only the whole check
// finds, and several processes creating one new file at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "scene_test.hpp"
#include "support/file_text.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

const std::string kNotSaved = "progress will not be saved";

// The bytes of the save and of its log, to show nothing changed them. (An empty log file, as
// a failed open may leave, holds nothing; the index file is rebuilt from the log.)
std::string Snapshot(const std::string& path) {
  std::string all;
  for (const char* suffix : {"", "-wal"}) {
    std::error_code ec;
    if (fs::exists(path + suffix, ec) && fs::file_size(path + suffix, ec) > 0)
      all += std::string(suffix) + ":" + ReadFileText(path + suffix) + "\n";
  }
  return all;
}

// How the save was left by the last run.
enum class SaveState {
  Closed,    // a clean exit: everything in the main file
  InTheLog,  // a killed run: the last values only in the -wal file
};

struct SaveCase {
  const char* name;
  SaveState state;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class StoreFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    current.emplace(*engine);
    Log::SetStderr(false);
    dir = TempDir("store-faults");
    path = (dir / "store.sqlite3").string();
  }
  void TearDown() override {
    current.reset();
    engine.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A save at level 5 with some padding, left as the state says.
  void MakeSave(SaveState state) {
    {
      KeyValueStore s(path);
      for (int i = 0; i < 50; ++i) s.SetString("pad" + std::to_string(i), std::string(100, 'p'));
      s.SetInt("level", state == SaveState::Closed ? 5 : 4);
    }
    if (state == SaveState::Closed) return;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KeyValueStore s(path);
      s.SetInt("level", 5);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(fs::file_size(path + "-wal") > 0);
  }

  // The save opens normally afterwards, at level 5, with nothing moved aside.
  void ExpectSaveIntact() {
    EXPECT_FALSE(fs::exists(path + ".corrupt-1"));
    KeyValueStore again(path);
    EXPECT_FALSE(again.inMemory()) << again.problem();
    EXPECT_EQ(again.GetInt("level"), 5);
  }

  std::unique_ptr<Engine> engine;
  std::optional<Engine::CurrentScope> current;
  fs::path dir;
  std::string path;
};

// Exit codes of the child bodies, so a failure names the check.
enum Code { kOk = 0, kNotInMemory = 10, kNoProblem, kWrongLevel, kMemoryWriteLost };

// In the child: a log file that cannot grow, a store opened on a disk that cannot take its
// index file, a game's worth of log lines and values.
int OpenOnFullDisk(const std::string& path, const std::string& logPath, int expectLevel) {
  Engine e;
  Engine::CurrentScope current(e);
  e.logSinks().SetStderr(false);
  e.logSinks().SetCapture(false);
  if (!e.logSinks().SetFile(logPath)) return 20;
  for (int i = 0; i < 200; ++i) Log::Info("a line that cannot reach the full disk " + std::to_string(i));
  KeyValueStore s(path);
  if (!s.inMemory()) return kNotInMemory;
  if (s.problem().empty()) return kNoProblem;
  if (s.GetInt("level", -1) != expectLevel) return kWrongLevel;
  s.SetInt("level", 6);
  if (s.GetInt("level") != 6) return kMemoryWriteLost;
  for (int i = 0; i < 200; ++i) Log::Error("more lines " + std::to_string(i));
  return kOk;
}

class FullDisk : public StoreFaults, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(FullDisk, AtStartUpKeepsTheSaveRunsWithoutSavingAndSaysSoOnce) {
  MakeSave(GetParam().state);
  const std::string logPath = (dir / "zem-cleaner.log").string();
  WriteFileText(logPath, std::string(8192, 'l'));
  const std::string before = Snapshot(path);
  // 4 KiB: below the store's size and its 32 KiB index file, so opening it for writing fails
  // as on a full disk, while reading works. A clean save is read and played on from; one
  // whose last values are only in its log cannot be read without writing, so the run starts
  // empty.
  const int expectLevel = GetParam().state == SaveState::Closed ? 5 : -1;
  ChildResult r = RunInChild({.fileSizeLimit = 4096, .readOnlyDir = {}},
                             [&] { return OpenOnFullDisk(path, logPath, expectLevel); });
  ASSERT_TRUE(r.exited && r.code == kOk) << r.Describe();
  EXPECT_EQ(CountLinesWith(r.stderrText, kNotSaved), 1) << r.stderrText;
  EXPECT_EQ(CountLinesWith(r.stderrText, path), 1) << "the line names the file";
  EXPECT_TRUE(Snapshot(path) == before) << "the save's files changed";
  ExpectSaveIntact();
}

TEST_P(FullDisk, DuringPlayLosesOnlyTheWritesThatFailed) {
  MakeSave(GetParam().state);
  ChildResult r = RunInChild({}, [&] {
    KeyValueStore s(path);
    if (s.inMemory()) return kNotInMemory;
    // The disk fills up now: the log file cannot grow any further.
    ::signal(SIGXFSZ, SIG_IGN);
    std::error_code ec;
    const auto size = fs::file_size(path + "-wal", ec);
    rlimit limit{rlim_t(size), rlim_t(size)};
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 50; ++i) s.SetInt("level", 6 + i);
    if (s.problem().empty()) return kNoProblem;
    return kOk;
  });
  ASSERT_TRUE(r.exited && r.code == kOk) << r.Describe();
  EXPECT_EQ(CountLinesWith(r.stderrText, kNotSaved), 1) << r.stderrText;
  ExpectSaveIntact();
}

class ReadOnlyDir : public StoreFaults, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(ReadOnlyDir, KeepsTheSavePlaysOnFromItAndSaysSoOnce) {
  MakeSave(GetParam().state);
  const std::string before = Snapshot(path);
  ChildResult r = RunInChild({.readOnlyDir = dir.string()}, [&] {
    Engine e;
    Engine::CurrentScope current(e);
    e.logSinks().SetStderr(false);
    KeyValueStore s(path);
    if (!s.inMemory()) return int(kNotInMemory);
    if (s.GetInt("level") != 5) return int(kWrongLevel);
    s.SetInt("level", 6);
    return s.GetInt("level") == 6 ? int(kOk) : int(kMemoryWriteLost);
  });
  if (r.skipped) GTEST_SKIP() << r.skipReason;
  ASSERT_TRUE(r.exited && r.code == kOk) << r.Describe();
  EXPECT_EQ(CountLinesWith(r.stderrText, kNotSaved), 1) << r.stderrText;
  EXPECT_TRUE(Snapshot(path) == before) << "the save's files changed";
  ExpectSaveIntact();
}

const SaveCase kSaveCases[] = {{"ClosedSave", SaveState::Closed}, {"LastValuesInTheLog", SaveState::InTheLog}};
INSTANTIATE_TEST_SUITE_P(Saves, FullDisk, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Saves, ReadOnlyDir, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string PragmaValue(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string out = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// Runs sql on a file directly, as damage or an older build could leave it.
void Exec(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Two rows of one page with their keys swapped: every page is well formed, so the quick
// check passes, but the rows are out of key order and look-ups miss them. The file is moved
// aside, said so on the console, and every value that still reads back as its type goes on in
// the fresh store; values whose bytes are not of their kind stay behind.
TEST_F(StoreFaults, RowsOutOfKeyOrderAreDamageAndWhatStillReadsIsCarried) {
  {
    KeyValueStore s(path);
    s.SetInt("Zem_cleaner_004__current_level", 4);
    s.SetInt("Zem_cleaner_004__money", 120);
    s.SetInt("VSM_SessionCount", 9);
    s.SetFloat("VSM_LifetimeDuration", 812.5f);
    s.SetInt("VRM_Reviewed", 1);
    s.SetString("sdk.analytics.remote_config", "{\"a\":\"1\"}");
    for (int i = 1; i <= 5; ++i) s.SetInt("slot_" + std::to_string(i), 7);
  }
  // Values whose bytes are not of the kind the row names (kind 0 int, 1 float, 2 string).
  Exec(path,
       "INSERT INTO kv VALUES('bad_int', 0, 'seven'), ('bad_float', 1, x'00ff'), ('bad_string', 2, 12), "
       "('bad_kind', 9, 1), ('big_int', 0, 9000000000)");
  std::string bytes = ReadFileText(path);
  const auto a = bytes.find("slot_2"), b = bytes.find("slot_4");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  std::swap(bytes[a + 5], bytes[b + 5]);
  WriteFileText(path, bytes);
  ASSERT_EQ(PragmaValue(path, "PRAGMA quick_check"), "ok");
  ASSERT_NE(PragmaValue(path, "PRAGMA integrity_check"), "ok");

  ChildResult r = RunInChild({}, [&] {
    Engine e;
    Engine::CurrentScope current(e);
    e.logSinks().SetStderr(false);
    KeyValueStore s(path);
    if (s.inMemory()) return 10;
    if (s.GetInt("Zem_cleaner_004__current_level") != 4 || s.GetInt("Zem_cleaner_004__money") != 120 ||
        s.GetInt("VSM_SessionCount") != 9 || s.GetFloat("VSM_LifetimeDuration") != 812.5f ||
        s.GetInt("VRM_Reviewed") != 1 || s.GetString("sdk.analytics.remote_config") != "{\"a\":\"1\"}")
      return 11;
    for (int i = 1; i <= 5; ++i)  // the swapped keys are found again: the fresh file is in order
      if (s.GetInt("slot_" + std::to_string(i)) != 7) return 12;
    for (const char* bad : {"bad_int", "bad_float", "bad_string", "bad_kind", "big_int"})
      if (s.Has(bad)) return 13;
    return 0;
  });
  ASSERT_TRUE(r.exited && r.code == 0) << r.Describe();
  EXPECT_EQ(CountLinesWith(r.stderrText, path + " is damaged"), 1) << r.stderrText;
  EXPECT_EQ(CountLinesWith(r.stderrText, "kept as " + path + ".corrupt-1"), 1) << r.stderrText;
  EXPECT_EQ(CountLinesWith(r.stderrText, "the 11 of its 16 stored values that still read back"), 1) << r.stderrText;
  EXPECT_EQ(ReadFileText(path + ".corrupt-1"), bytes);
}

// Games started together on a brand-new data directory all save: switching the new file to
// its journal mode waits for the others instead of failing with "database is locked".
TEST_F(StoreFaults, GamesStartedTogetherOnANewFileAllSave) {
  constexpr int kRounds = 8, kGames = 4;
  for (int round = 0; round < kRounds; ++round) {
    const std::string file = (dir / ("round" + std::to_string(round)) / "store.sqlite3").string();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> games;
    for (int g = 0; g < kGames; ++g) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(gate[1]);
        char c;
        (void)!::read(gate[0], &c, 1);  // all start when the gate closes
        Engine e;
        Engine::CurrentScope current(e);
        e.logSinks().SetStderr(false);
        KeyValueStore s(file);
        if (s.inMemory()) _exit(1);
        s.SetInt("game" + std::to_string(g), g + 1);
        _exit(s.problem().empty() ? 0 : 2);
      }
      games.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : games) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": a game runs without saving";
    }
    KeyValueStore s(file);
    for (int g = 0; g < kGames; ++g) EXPECT_EQ(s.GetInt("game" + std::to_string(g)), g + 1) << "round " << round;
  }
}

}  // namespace
}  // namespace zem::test
