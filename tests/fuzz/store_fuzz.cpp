// Store file bytes: opened, read, written, closed and opened again. Whatever the bytes, the
// store must end up saving (the directory is writable): a damaged file is moved aside, a good
// one is used, and what was set reads back after the reopen.
//
// Input: a flags byte, then the file. With flags bit 0 set, two more bytes (little-endian)
// give the length of the main file, and the rest is its -wal file.
#include <filesystem>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  namespace fs = std::filesystem;
  if (size < 1) return 0;
  const std::uint8_t flags = data[0];
  const std::uint8_t* file = data + 1;
  std::size_t fileSize = size - 1, walSize = 0;
  if (flags & 1) {
    if (size < 3) return 0;
    file = data + 3;
    fileSize = std::min<std::size_t>(std::size_t(data[1]) | std::size_t(data[2]) << 8, size - 3);
    walSize = size - 3 - fileSize;
  }
  const fs::path dir = fs::path(fuzz::ScratchDir()) / "store";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  const std::string path = (dir / "store.sqlite3").string();
  if (!fuzz::WriteFile(path, file, fileSize)) fuzz::Broken("cannot write the input file");
  if (walSize && !fuzz::WriteFile(path + "-wal", file + fileSize, walSize)) fuzz::Broken("cannot write the log file");

  Engine engine;
  Engine::CurrentScope current(engine);
  engine.logSinks().SetStderr(false);
  engine.logSinks().SetCapture(false);
  {
    KeyValueStore s(path);
    if (s.inMemory()) fuzz::Broken("the directory is writable, yet the store does not save: " + s.problem());
    (void)s.Has("Zem_cleaner_004__current_level");
    (void)s.GetInt("Zem_cleaner_004__current_level");
    (void)s.GetFloat("Zem_cleaner_004__current_level");
    (void)s.GetString("name");
    s.SetInt("Zem_cleaner_004__current_level", 42);
    s.SetString("name", "fuzz");
    s.SetFloat("seconds", 1.5f);
    s.Delete("gone");
    if (!s.problem().empty()) fuzz::Broken("a write failed on an accepted file: " + s.problem());
    if (s.GetInt("Zem_cleaner_004__current_level") != 42 || s.GetString("name") != "fuzz")
      fuzz::Broken("values read back wrong before the reopen");
  }
  KeyValueStore again(path);
  if (again.inMemory()) fuzz::Broken("the reopened store does not save: " + again.problem());
  if (again.GetInt("Zem_cleaner_004__current_level") != 42 || again.GetString("name") != "fuzz" ||
      again.GetFloat("seconds") != 1.5f || again.Has("gone"))
    fuzz::Broken("values read back wrong after the reopen");
  return 0;
}
