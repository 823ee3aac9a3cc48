#include "engine/store/store.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"

namespace zem {
namespace {

// Stored in the kind column; the value column keeps SQLite's own type of what was bound.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr const char* kStoreSchema =
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";

// Why an open attempt failed. Only a file whose content is wrong is Damaged and moved aside;
// a file that cannot be read or written for any other reason (a full disk, a read-only
// directory, no permission, another process holding it too long) is Unusable and left as it is.
enum class OpenFailure { None, Damaged, Unusable };

std::string Describe(sqlite3* db, int rc) {
  std::string text = sqlite3_errstr(rc);
  if (db) {
    const char* msg = sqlite3_errmsg(db);
    if (msg && text != msg) text += std::string(" (") + msg + ")";
  }
  return text;
}

// Codes that speak about the bytes of the file. A plain SQLITE_ERROR does too where the step
// that failed runs our own statements on what the file holds (a file format version from the
// future, a table of that name with other columns).
bool IsContentError(int rc, bool readsFile) {
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
         (readsFile && primary == SQLITE_ERROR);
}

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// "file:" URI of a path, for opening it with URI parameters.
std::string FileUri(const std::string& path, const char* params) {
  static const char* kHex = "0123456789abcdef";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '?' || c == '#' || c == '%' || c < 0x20 || c >= 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += char(c);
    }
  }
  return uri + "?" + params;
}

// Time allowed for other processes of the game to finish what they hold.
constexpr int kBusyMs = 2000;

}  // namespace

struct KeyValueStore::Impl {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
  bool memory = false;
  std::string lastError;  // why the last Open failed, for the log
  std::string problem;    // why values are not being kept in the file ("" while they are)
  std::string path;

  ~Impl() { Close(); }

  void Close() {
    for (sqlite3_stmt** s : {&get, &set, &del, &delAll}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  // Runs a statement and keeps the first column of its first row as text (pragmas).
  // Returns the SQLite code.
  int Exec(const char* sql, std::string* firstValue = nullptr) { return ExecOn(db, sql, firstValue); }
  static int ExecOn(sqlite3* on, const char* sql, std::string* firstValue = nullptr) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(on, sql, -1, &st, nullptr);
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

  OpenFailure Fail(int rc, const std::string& what, bool readsFile = true) {
    lastError = what + ": " + Describe(db, rc);
    Close();
    return IsContentError(rc, readsFile) ? OpenFailure::Damaged : OpenFailure::Unusable;
  }

  // Runs sql until no other process holds the lock it needs, for up to kBusyMs. Switching a
  // new file to WAL takes a lock the busy handler does not wait for: games started together
  // on a fresh data directory meet there.
  int ExecRetryingBusy(const char* sql, std::string* firstValue) {
    int rc = Exec(sql, firstValue);
    for (int waited = 0; IsBusy(rc) && waited < kBusyMs; waited += 5) {
      sqlite3_sleep(5);
      rc = Exec(sql, firstValue);
    }
    return rc;
  }

  // Opens the file and checks it whole. inMemory opens an empty database instead.
  OpenFailure Open(const std::string& file, bool inMemory) {
    Close();
    memory = inMemory;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(inMemory ? ":memory:" : file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) return Fail(rc, "cannot open", false);  // opening reads nothing yet
    sqlite3_extended_result_codes(db, 1);
    // Until the file has passed the checks, closing must not checkpoint: that would delete
    // the -wal file, which belongs with a damaged file when it is moved aside.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Another process of the game may hold a write lock for a moment.
    sqlite3_busy_timeout(db, kBusyMs);
    if (!inMemory) {
      // The first read of the header happens here: "not a database" shows up now.
      std::string mode;
      rc = ExecRetryingBusy("PRAGMA journal_mode=WAL", &mode);
      if (rc != SQLITE_OK) return Fail(rc, "cannot read");
      if (mode != "wal") {
        lastError = "cannot switch to write-ahead logging (journal mode " + mode + ")";
        Close();
        return OpenFailure::Unusable;
      }
      // SQLite falls back to reading only when the file or its directory cannot be written,
      // and when the file's header asks for a newer writer than any there is (a damaged byte:
      // every SQLite 3 file says 1 or 2). Only the first leaves the file where it is.
      if (sqlite3_db_readonly(db, "main") == 1) {
        const std::string dir = std::filesystem::path(file).parent_path().string();
        const bool writable = ::access(file.c_str(), W_OK) == 0 && ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0;
        lastError = writable ? "its header allows reading only (a write version above 2)"
                             : "the file or its directory is read-only";
        Close();
        return writable ? OpenFailure::Damaged : OpenFailure::Unusable;
      }
      // NORMAL in WAL mode: a commit is in the log file (the operating system's cache) when
      // it returns, so a killed process loses nothing; only a power cut can lose the last
      // commits. FULL would add a disk sync to every Set.
      rc = Exec("PRAGMA synchronous=NORMAL");
      if (rc != SQLITE_OK) return Fail(rc, "cannot set synchronous mode", false);
      if (OpenFailure f = Check(); f != OpenFailure::None) return f;
    }
    return Prepare();
  }

  // The whole check, not the quick one: the quick check passes files whose rows are out of
  // key order, and such a file returns wrong values and grows duplicate keys. The store is
  // small, so checking it whole costs little.
  OpenFailure Check() {
    std::string check;
    int rc = Exec("PRAGMA integrity_check(1)", &check);
    if (rc != SQLITE_OK) return Fail(rc, "integrity check failed");
    if (check == "ok") return OpenFailure::None;
    lastError = "integrity check failed: " + check;
    Close();
    return OpenFailure::Damaged;
  }

  OpenFailure Prepare() {
    int rc = Exec(kStoreSchema);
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
    if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return OpenFailure::None;
  }

  // An in-memory store holding what the file holds, read without writing anything next to
  // it, for a run that cannot save. False (the store is then closed) when the file cannot be
  // read that way or fails the check.
  bool OpenReadOnlyCopy(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // With its log through the usual locks (needs a readable -shm file); or, when no log
    // holds anything the file lacks, the file alone without locks.
    const auto walSize = std::filesystem::file_size(file + "-wal", ec);
    const bool walEmpty = ec || walSize == 0;
    for (const char* params : {"mode=ro", "immutable=1"}) {
      if (std::string_view(params) == "immutable=1" && !walEmpty) break;
      sqlite3* src = nullptr;
      const bool copied = sqlite3_open_v2(FileUri(file, params).c_str(), &src, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                          nullptr) == SQLITE_OK &&
                          CopyFrom(src);
      sqlite3_close_v2(src);
      if (copied) return true;
    }
    return false;
  }

  bool CopyFrom(sqlite3* src) {
    sqlite3_extended_result_codes(src, 1);
    sqlite3_busy_timeout(src, kBusyMs);
    std::string check;
    if (ExecOn(src, "PRAGMA integrity_check(1)", &check) != SQLITE_OK || check != "ok") return false;
    Close();
    memory = true;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      Close();
      return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_backup* backup = sqlite3_backup_init(db, "main", src, "main");
    const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (!backup || sqlite3_backup_finish(backup) != SQLITE_OK || rc != SQLITE_DONE) {
      Close();
      return false;
    }
    return Prepare() == OpenFailure::None;
  }

  // Runs a prepared write; returns false on failure, with why set.
  bool Step(sqlite3_stmt* st, std::string& why) {
    int rc = sqlite3_step(st);
    why = rc == SQLITE_DONE ? std::string() : Describe(db, rc);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE;
  }

  // Carries what the file holds into an in-memory store and goes on there for the rest of the
  // run. False (the file stays in use) when even that fails.
  bool MoveToMemory() {
    sqlite3* mem = nullptr;
    if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(mem);
      return false;
    }
    sqlite3_extended_result_codes(mem, 1);
    sqlite3_backup* backup = sqlite3_backup_init(mem, "main", db, "main");
    const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    if (!backup || sqlite3_backup_finish(backup) != SQLITE_OK || rc != SQLITE_DONE) {
      sqlite3_close_v2(mem);
      return false;
    }
    Close();
    db = mem;
    memory = true;
    return Prepare() == OpenFailure::None;
  }

  // Runs a write (write(), which binds and steps the current statements). When the file
  // cannot take it, the first time says so on the console and the store moves to memory,
  // where the write is made again: what the game sets reads back for the rest of the run.
  template <class Fn>
  void Write(const std::string& key, const char* what, Fn&& write) {
    std::string why;
    if (write(why)) return;
    const std::string line = std::string("cannot ") + what + " \"" + key + "\": " + why;
    if (memory) {
      Log::Error("store: " + line);
      return;
    }
    const bool moved = MoveToMemory();
    if (problem.empty()) {
      problem = line;
      Log::Console(LogLevel::Error, "store: progress will not be saved: " + line + " in " + path +
                                        (moved ? "; playing on from memory for this run" : ""));
    } else {
      Log::Error("store: " + line);
    }
    if (moved && !write(why)) Log::Error("store: cannot " + std::string(what) + " \"" + key + "\" in memory: " + why);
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
    Write(key, "write", [&](std::string& why) {
      if (!set) {
        why = "no store";
        return true;  // nothing to write into, as before: no message per write
      }
      if (!BindKey(set, key) || sqlite3_bind_int(set, 2, kind) != SQLITE_OK || bind(set) != SQLITE_OK) {
        Log::Error("store: cannot bind \"" + key + "\"");
        sqlite3_reset(set);
        sqlite3_clear_bindings(set);
        return true;
      }
      return Step(set, why);
    });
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

// One stored row, as it was bound.
struct StoredRow {
  std::string key;
  int kind = kInt;
  std::int64_t i = 0;
  double f = 0;
  bool nan = false;  // a float SQLite keeps as NULL
  std::string text;
};

// The rows of a damaged file that still read back as their kind, when the file passes the
// quick check (every page well formed, so a scan reads each row once). False when it cannot
// be read so; total counts the rows seen.
bool ReadableRows(const std::string& file, std::vector<StoredRow>& rows, int& total) {
  std::error_code ec;
  const auto walSize = std::filesystem::file_size(file + "-wal", ec);
  const bool walEmpty = ec || walSize == 0;
  for (const char* params : {"mode=ro", "immutable=1"}) {
    if (std::string_view(params) == "immutable=1" && !walEmpty) break;
    rows.clear();
    total = 0;
    sqlite3* db = nullptr;
    bool read = false;
    if (sqlite3_open_v2(FileUri(file, params).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      std::string check;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        check = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
      st = nullptr;
      if (check == "ok" && sqlite3_prepare_v2(db, "SELECT key, kind, value FROM kv", -1, &st, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          ++total;
          StoredRow r;
          const unsigned char* key = sqlite3_column_text(st, 0);
          if (sqlite3_column_type(st, 0) != SQLITE_TEXT || !key) continue;
          r.key.assign(reinterpret_cast<const char*>(key), std::size_t(sqlite3_column_bytes(st, 0)));
          r.kind = sqlite3_column_int(st, 1);
          const int type = sqlite3_column_type(st, 2);
          bool reads = sqlite3_column_type(st, 1) == SQLITE_INTEGER;
          if (r.kind == kInt) {
            r.i = sqlite3_column_int64(st, 2);
            reads = reads && type == SQLITE_INTEGER && r.i >= std::numeric_limits<std::int32_t>::min() &&
                    r.i <= std::numeric_limits<std::int32_t>::max();
          } else if (r.kind == kFloat) {
            r.nan = type == SQLITE_NULL;
            r.f = sqlite3_column_double(st, 2);
            reads = reads && (type == SQLITE_FLOAT || type == SQLITE_NULL);
          } else if (r.kind == kString) {
            const unsigned char* t = sqlite3_column_text(st, 2);
            reads = reads && type == SQLITE_TEXT && t;
            if (t) r.text.assign(reinterpret_cast<const char*>(t), std::size_t(sqlite3_column_bytes(st, 2)));
          } else {
            reads = false;
          }
          if (reads) rows.push_back(std::move(r));
        }
        read = rc == SQLITE_DONE;
      }
      sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    if (read) return true;
  }
  rows.clear();
  return false;
}

// The default store of one engine.
struct DefaultStore {
  static constexpr int kStateRank = kStateRankStore;  // outlives what writes to it
  std::unique_ptr<KeyValueStore> store;
};

}  // namespace

KeyValueStore::KeyValueStore(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
  impl_->path = path;
  if (!path.empty()) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }
  Impl& s = *impl_;
  OpenFailure failure = OpenFailure::Unusable;
  if (path.empty())
    s.lastError = "no path given";
  else
    failure = s.Open(path, false);
  std::error_code ec;
  bool damaged = false;
  if (failure == OpenFailure::Damaged && std::filesystem::is_regular_file(path, ec)) {
    std::string aside;
    if (MoveAside(path, aside)) {
      // Said on the console: the player's progress is at stake. What still reads back from the
      // damaged file goes on in the fresh store.
      const std::string why = s.lastError;
      std::vector<StoredRow> rows;
      int total = 0;
      const bool readable = ReadableRows(aside, rows, total);
      failure = s.Open(path, false);
      std::string outcome = ", starting a fresh store";
      if (readable && failure == OpenFailure::None) {
        for (const StoredRow& r : rows) {
          if (r.kind == kInt)
            SetInt(r.key, std::int32_t(r.i));
          else if (r.kind == kFloat)
            SetFloat(r.key, r.nan ? std::numeric_limits<float>::quiet_NaN() : float(r.f));
          else
            SetString(r.key, r.text);
        }
        outcome = ", starting a fresh store with the " + std::to_string(rows.size()) + " of its " +
                  std::to_string(total) + " stored values that still read back as their type";
      }
      Log::Console(LogLevel::Error, "store: " + path + " is damaged (" + why + "); kept as " + aside + outcome);
    } else {
      s.lastError = "damaged (" + s.lastError + ") and cannot be moved aside";
      damaged = true;
    }
  }
  if (failure == OpenFailure::None) return;

  // The file stays as it is; this run keeps its values in memory, starting from what the
  // file holds when it can still be read.
  s.problem = "cannot use " + (path.empty() ? std::string("an empty path") : path) + " (" + s.lastError + ")";
  const bool copied = !damaged && !path.empty() && s.OpenReadOnlyCopy(path);
  if (!copied && s.Open("", true) != OpenFailure::None)
    s.problem += "; no in-memory store either (" + s.lastError + ")";
  Log::Console(LogLevel::Error, "store: progress will not be saved: " + s.problem +
                                    (copied ? "; playing on from what it holds" : "; starting empty for this run"));
}

KeyValueStore::~KeyValueStore() = default;

bool KeyValueStore::inMemory() const { return impl_->memory || !impl_->db; }

void* KeyValueStore::connection() const { return impl_->db; }

const std::string& KeyValueStore::problem() const { return impl_->problem; }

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
  Impl& s = *impl_;
  s.Write(key, "delete", [&](std::string& why) {
    if (!s.del || !s.BindKey(s.del, key)) return true;
    return s.Step(s.del, why);
  });
}

void KeyValueStore::DeleteAll() {
  Impl& s = *impl_;
  s.Write("*", "delete", [&](std::string& why) { return !s.delAll || s.Step(s.delAll, why); });
}

// Each Set is its own committed transaction already; there is nothing left to write.
void KeyValueStore::Flush() {}

KeyValueStore& KeyValueStore::Default() {
  Engine* e = StaticEngine();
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

KeyValueStore* KeyValueStore::DefaultIfOpen() {
  Engine* e = StaticEngine();
  auto* slot = e ? e->FindState<DefaultStore>() : nullptr;
  return slot ? slot->store.get() : nullptr;
}

void KeyValueStore::OpenDefault(const std::string& path) {
  Engine* e = StaticEngine();
  if (!e) {
    Log::Error("KeyValueStore.OpenDefault: no engine");
    return;
  }
  auto& slot = e->State<DefaultStore>().store;
  slot.reset();  // close the old file before a new one may open the same path
  if (!path.empty()) slot = std::make_unique<KeyValueStore>(path);
}

}  // namespace zem
