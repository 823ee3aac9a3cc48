#include "engine/store/store.hpp"

#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"

namespace zem {
namespace {

// Stored in the kind column; the value column keeps SQLite's own type of what was bound.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Why an open attempt failed: a damaged file is moved aside and replaced; anything else
// (no such directory, the file held by another process) leaves the file alone.
enum class OpenFailure { None, Damaged, Other };

std::string Describe(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db) {
    const char* msg = sqlite3_errmsg(db);
    if (msg && text != msg) text += std::string(" (") + msg + ")";
  }
  return text;
}

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_IOERR ||
         primary == SQLITE_CANTOPEN || primary == SQLITE_FORMAT || primary == SQLITE_SCHEMA || primary == SQLITE_ERROR;
}

}  // namespace

struct KeyValueStore::Impl {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
  bool memory = false;
  std::string lastError;  // why the last Open failed, for the log

  ~Impl() { Close(); }

  void Close() {
    for (sqlite3_stmt** s : {&get, &set, &del, &delAll}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  // Runs a statement that returns at most one text value (pragmas). Returns the SQLite code.
  int Exec(const char* sql, std::string* firstValue = nullptr) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (first && firstValue) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        *firstValue = t ? reinterpret_cast<const char*>(t) : "";
      }
      first = false;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  OpenFailure Fail(int rc, const std::string& what) {
    lastError = what + ": " + Describe(db, rc);
    Close();
    return IsDamage(rc) ? OpenFailure::Damaged : OpenFailure::Other;
  }

  OpenFailure Open(const std::string& path, bool inMemory) {
    Close();
    memory = inMemory;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(inMemory ? ":memory:" : path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      // The file may exist and be unreadable (damaged or no permission); a missing
      // directory is not the file's fault.
      std::error_code ec;
      bool exists = !inMemory && std::filesystem::is_regular_file(path, ec);
      Fail(rc, "cannot open");
      return exists ? OpenFailure::Damaged : OpenFailure::Other;
    }
    sqlite3_extended_result_codes(db, 1);
    // Until the file has passed the checks, closing must not checkpoint: that would delete
    // the -wal file, which belongs with a damaged file when it is moved aside.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another process of the game may hold a write lock for a moment.
    sqlite3_busy_timeout(db, 2000);
    if (!inMemory) {
      // The first read of the header happens here: "not a database" shows up now.
      std::string mode;
      rc = Exec("PRAGMA journal_mode=WAL", &mode);
      if (rc != SQLITE_OK) return Fail(rc, "cannot read");
      if (mode != "wal") {
        lastError = "cannot switch to write-ahead logging (journal mode " + mode + ")";
        Close();
        return OpenFailure::Other;
      }
      // NORMAL in WAL mode: a commit is in the log file (the operating system's cache) when
      // it returns, so a killed process loses nothing; only a power cut can lose the last
      // commits. FULL would add a disk sync to every Set.
      rc = Exec("PRAGMA synchronous=NORMAL");
      if (rc != SQLITE_OK) return Fail(rc, "cannot set synchronous mode");
      std::string check;
      rc = Exec("PRAGMA quick_check", &check);
      if (rc != SQLITE_OK) return Fail(rc, "integrity check failed");
      if (check != "ok") {
        lastError = "integrity check failed: " + check;
        Close();
        return OpenFailure::Damaged;
      }
    }
    rc = Exec(kSchema);
    if (rc != SQLITE_OK) return Fail(rc, "cannot create the table");
    struct {
      sqlite3_stmt** st;
      const char* sql;
    } prepared[] = {
        {&get, "SELECT kind, value FROM kv WHERE key = ?1"},
        {&set,
         "INSERT INTO kv(key, kind, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
        {&del, "DELETE FROM kv WHERE key = ?1"},
        {&delAll, "DELETE FROM kv"},
    };
    for (auto& p : prepared) {
      rc = sqlite3_prepare_v3(db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.st, nullptr);
      // A table of that name with other columns: the file is not one of ours.
      if (rc != SQLITE_OK) return Fail(rc, "unexpected table layout");
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenFailure::None;
  }

  // Runs a prepared write; logs and returns false on failure.
  bool Step(sqlite3_stmt* st, const std::string& key, const char* what) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc == SQLITE_DONE) return true;
    Log::Error(std::string("store: cannot ") + what + " \"" + key + "\": " + Describe(db, rc));
    return false;
  }

  bool BindKey(sqlite3_stmt* st, const std::string& key) {
    return sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_STATIC) == SQLITE_OK;
  }

  // Looks the key up; calls fn(kind, statement) while the row is current.
  template <class Fn>
  bool Lookup(const std::string& key, Fn&& fn) {
    if (!get || !BindKey(get, key)) return false;
    int rc = sqlite3_step(get);
    bool found = rc == SQLITE_ROW;
    if (found) fn(sqlite3_column_int(get, 0), get);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Log::Error("store: cannot read \"" + key + "\": " + Describe(db, rc));
    sqlite3_reset(get);
    sqlite3_clear_bindings(get);
    return found;
  }

  template <class Bind>
  void Set(const std::string& key, int kind, Bind&& bind) {
    if (!set) return;
    if (!BindKey(set, key) || sqlite3_bind_int(set, 2, kind) != SQLITE_OK || bind(set) != SQLITE_OK) {
      Log::Error("store: cannot bind \"" + key + "\"");
      sqlite3_reset(set);
      sqlite3_clear_bindings(set);
      return;
    }
    Step(set, key, "write");
  }
};

namespace {

// "<file>.corrupt-<n>" with the first n that is free for the file and its companions.
std::string AsideName(const std::string& path) {
  for (int n = 1;; ++n) {
    std::string base = path + ".corrupt-" + std::to_string(n);
    std::error_code ec;
    if (!std::filesystem::exists(base, ec) && !std::filesystem::exists(base + "-wal", ec) &&
        !std::filesystem::exists(base + "-shm", ec))
      return base;
  }
}

bool MoveAside(const std::string& path, std::string& aside) {
  aside = AsideName(path);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return false;
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code sub;
    if (std::filesystem::exists(path + suffix, sub)) std::filesystem::rename(path + suffix, aside + suffix, sub);
  }
  return true;
}

// The default store of one engine.
struct DefaultStore {
  std::unique_ptr<KeyValueStore> store;
};

}  // namespace

KeyValueStore::KeyValueStore(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
  if (!path.empty()) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }
  OpenFailure failure = OpenFailure::Other;
  if (path.empty())
    impl_->lastError = "no path given";
  else
    failure = impl_->Open(path, false);
  std::error_code ec;
  if (failure == OpenFailure::Damaged && std::filesystem::is_regular_file(path, ec)) {
    std::string aside;
    if (MoveAside(path, aside)) {
      Log::Error("store: " + path + " is damaged (" + impl_->lastError + "); kept as " + aside +
                 ", starting a fresh store");
      failure = impl_->Open(path, false);
    } else {
      Log::Error("store: " + path + " is damaged (" + impl_->lastError + ") and cannot be moved aside");
    }
  }
  if (failure != OpenFailure::None) {
    Log::Error("store: cannot use " + (path.empty() ? std::string("an empty path") : path) + " (" + impl_->lastError +
               "); values are kept in memory for this run only");
    if (impl_->Open("", true) != OpenFailure::None)
      Log::Error("store: no in-memory store either (" + impl_->lastError + "); nothing will be kept");
  }
}

KeyValueStore::~KeyValueStore() = default;

bool KeyValueStore::inMemory() const { return impl_->memory || !impl_->db; }

void* KeyValueStore::connection() const { return impl_->db; }

bool KeyValueStore::Has(const std::string& key) const {
  return impl_->Lookup(key, [](int, sqlite3_stmt*) {});
}

std::int32_t KeyValueStore::GetInt(const std::string& key, std::int32_t def) const {
  std::int32_t out = def;
  impl_->Lookup(key, [&](int kind, sqlite3_stmt* st) {
    if (kind == kInt) {
      out = std::int32_t(sqlite3_column_int64(st, 1));
    } else if (kind == kFloat && sqlite3_column_type(st, 1) != SQLITE_NULL) {
      // Toward zero, as a cast would; values no int can hold give the default.
      double v = std::trunc(sqlite3_column_double(st, 1));
      if (std::isfinite(v) && v >= double(std::numeric_limits<std::int32_t>::min()) &&
          v <= double(std::numeric_limits<std::int32_t>::max()))
        out = std::int32_t(v);
    }
  });
  return out;
}

float KeyValueStore::GetFloat(const std::string& key, float def) const {
  float out = def;
  impl_->Lookup(key, [&](int kind, sqlite3_stmt* st) {
    if (kind == kFloat)  // SQLite keeps a NaN as NULL
      out = sqlite3_column_type(st, 1) == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                                      : float(sqlite3_column_double(st, 1));
    else if (kind == kInt)
      out = float(sqlite3_column_int64(st, 1));
  });
  return out;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& def) const {
  std::string out = def;
  impl_->Lookup(key, [&](int kind, sqlite3_stmt* st) {
    if (kind != kString) return;
    const unsigned char* t = sqlite3_column_text(st, 1);
    int n = sqlite3_column_bytes(st, 1);
    out = t ? std::string(reinterpret_cast<const char*>(t), std::size_t(n)) : std::string();
  });
  return out;
}

void KeyValueStore::SetInt(const std::string& key, std::int32_t value) {
  impl_->Set(key, kInt, [&](sqlite3_stmt* st) { return sqlite3_bind_int64(st, 3, value); });
}

void KeyValueStore::SetFloat(const std::string& key, float value) {
  impl_->Set(key, kFloat, [&](sqlite3_stmt* st) { return sqlite3_bind_double(st, 3, double(value)); });
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
  impl_->Set(key, kString, [&](sqlite3_stmt* st) {
    return sqlite3_bind_text(st, 3, value.data(), int(value.size()), SQLITE_STATIC);
  });
}

void KeyValueStore::Delete(const std::string& key) {
  if (!impl_->del || !impl_->BindKey(impl_->del, key)) return;
  impl_->Step(impl_->del, key, "delete");
}

void KeyValueStore::DeleteAll() {
  if (impl_->delAll) impl_->Step(impl_->delAll, "*", "delete");
}

// Each Set is its own committed transaction already; there is nothing left to write.
void KeyValueStore::Flush() {}

KeyValueStore& KeyValueStore::Default() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) {
    // Nothing to save into: an empty in-memory store, emptied again on every such call, so
    // reads give their defaults and writes go nowhere.
    Log::Error("KeyValueStore.Default: no engine; nothing is stored");
    static KeyValueStore absent("");
    absent.DeleteAll();
    return absent;
  }
  auto& slot = e->State<DefaultStore>().store;
  if (!slot)
    slot = std::make_unique<KeyValueStore>((std::filesystem::path(Device::DataDirectory()) / "store.sqlite3").string());
  return *slot;
}

void KeyValueStore::OpenDefault(const std::string& path) {
  Engine* e = Engine::CurrentOrNull();
  if (!e) {
    Log::Error("KeyValueStore.OpenDefault: no engine");
    return;
  }
  auto& slot = e->State<DefaultStore>().store;
  slot.reset();  // close the old file before a new one may open the same path
  if (!path.empty()) slot = std::make_unique<KeyValueStore>(path);
}

}  // namespace zem
