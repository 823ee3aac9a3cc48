#pragma once
// The per-device key-value store: 32-bit integers, floats and strings by string key, on
// SQLite. Every Set is durable when it returns (WAL, one short transaction): a killed
// process loses nothing already set. A corrupt or unreadable database file is moved aside
// (kept for inspection, "<file>.corrupt-<n>") with an error line, and a fresh store starts.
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
  bool inMemory() const;
  // The SQLite connection (sqlite3*), or nullptr when there is none; for the outbox, which
  // keeps its table in the same file.
  void* connection() const;

  // The current engine's store, used by game code: opened at <data dir>/store.sqlite3 on
  // first use, closed with the engine. With no engine: an error line and an empty store that
  // keeps nothing.
  static KeyValueStore& Default();
  // Replaces the current engine's store (tests, --data-dir). Pass "" to close it.
  static void OpenDefault(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
};

}  // namespace zem
