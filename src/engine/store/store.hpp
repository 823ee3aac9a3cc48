#pragma once
// The per-device key-value store: 32-bit integers, floats and strings by string key, on
// SQLite. Every Set is durable when it returns (WAL, one short transaction): a killed
// process loses nothing already set.
//
// Opening checks the file whole (integrity check). A file whose content is wrong (not a
// database, corrupt, failing the check, another table layout) is moved aside, kept for
// inspection as "<file>.corrupt-<n>", with an error line, and a fresh store starts. A file
// that cannot be used for any other reason (a full disk, a read-only directory, no
// permission) is left exactly as it is: the store then keeps values in memory for the run,
// starting from what the file holds when it can still be read, and says once on standard
// error (Log::Console) that progress will not be saved and why. The first write that fails
// later (the disk filled up) says the same, and the store then carries what the file holds
// into memory and goes on there for the rest of the run: what is set reads back as it would
// from the file. Several processes may open one file at once, also a new one.
//
// Durability: WAL journal with synchronous=NORMAL. A value is in the log file when Set
// returns, so it survives the process being killed; a power cut may lose the last commits.
// Reading a key stored with another kind converts int <-> float (a float becomes an int
// toward zero; one out of the int range gives the default); strings never convert.
// Errors are logged, never thrown. Call from the main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zem {

class KeyValueStore {
 public:
  // Opens (or creates) the store at path. Never throws; on failure the store works in
  // memory and says so in the log.
  explicit KeyValueStore(const std::string& path);
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  bool Has(const std::string& key) const;
  std::int32_t GetInt(const std::string& key, std::int32_t def = 0) const;
  float GetFloat(const std::string& key, float def = 0) const;
  std::string GetString(const std::string& key, const std::string& def = {}) const;
  void SetInt(const std::string& key, std::int32_t value);
  void SetFloat(const std::string& key, float value);
  void SetString(const std::string& key, const std::string& value);
  void Delete(const std::string& key);
  void DeleteAll();
  // Kept for callers that expect it; values are already durable, so this is cheap.
  void Flush();

  const std::string& path() const { return path_; }
  // True when values are not kept in a file (opening it failed).
  bool inMemory() const;
  // The SQLite connection (sqlite3*), or nullptr when there is none; for the outbox, which
  // keeps its table in the same file.
  void* connection() const;
  // Why values are not being saved: opening failed, or a write failed since. "" while they are.
  const std::string& problem() const;

  // The current engine's store, used by game code: opened at <data dir>/store.sqlite3 on
  // first use, closed with the engine. With no engine: an error line and an empty store that
  // keeps nothing.
  static KeyValueStore& Default();
  // The current engine's store when it is open already (OpenDefault, or an earlier Default),
  // else nullptr; it never opens one. For stand-ins that keep something only where the game
  // keeps its save data.
  static KeyValueStore* DefaultIfOpen();
  // Replaces the current engine's store (tests, --data-dir). Pass "" to close it.
  static void OpenDefault(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace zem
