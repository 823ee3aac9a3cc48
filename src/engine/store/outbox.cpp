/*
 * Keeps records as rows of an `outbox` table, reached through the key-value store's own SQLite
 * connection, which is asked for anew on each call. Add inserts a row and Peek copies out the due
 * ones without marking them. The sender then passes the ids to Remove or Postpone, and until then
 * another Peek can return the same records. Without a connection Add logs and returns nullopt,
 * while the other record calls do nothing or return an empty result.
 */
#include "engine/store/outbox.hpp"

#include <sqlite3.h>

#include <random>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace zem {
namespace {

// Add fills only kind, id and payload, so the defaults make a new record due at once.
// AUTOINCREMENT never reuses a seq, which keeps the order of adding intact after removals. An
// existing table is left as it is, so changing a column here does not alter files already made.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
    "id TEXT NOT NULL UNIQUE, payload TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, "
    "next_attempt REAL NOT NULL DEFAULT 0)";

// The connection belongs to the store, which closes it; it must not be closed here.
sqlite3* Db(const KeyValueStore& store) { return static_cast<sqlite3*>(store.connection()); }

// One prepared statement, finalized at scope end.
class Statement {
 public:
  // A null connection or a failed prepare leaves the statement empty, so callers test it before
  // binding.
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
      Log::Error(std::string("outbox: cannot prepare: ") + sqlite3_errmsg(db));
      st_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(st_); }
  // A copy would finalize the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return st_; }
  explicit operator bool() const { return st_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
  // Parameters count from 1, result columns from 0.
  void Text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

std::string Column(sqlite3_stmt* st, int i) {
  // The text is fetched before its byte count, since fetching may convert the value. A NULL column
  // reads as "".
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? std::string(reinterpret_cast<const char*>(t), std::size_t(sqlite3_column_bytes(st, i))) : std::string();
}

}  // namespace

Outbox::Outbox(KeyValueStore& store) : store_(store) {
  if (sqlite3* db = Db(store_)) {
    char* err = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
      Log::Error(std::string("outbox: cannot create its table: ") + (err ? err : "?"));
      sqlite3_free(err);
    }
  }
}

// Tells only that there is a connection; if creating the table failed, the later prepares fail and
// log.
bool Outbox::Ready() const { return Db(store_) != nullptr; }

std::string Outbox::NewId() {
  // One generator per thread, so ids can be made without a lock.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char* kHex = "0123456789abcdef";
  std::string id(32, '0');
  for (int half = 0; half < 2; ++half) {
    std::uint64_t v = gen();
    // Each 64-bit draw fills 16 digits, lowest four bits first: 0x1f is written as "f1" followed
    // by 14 zeros.
    for (int i = 0; i < 16; ++i) id[std::size_t(half * 16 + i)] = kHex[(v >> (4 * i)) & 0xf];
  }
  return id;
}

std::optional<std::string> Outbox::Add(const std::string& kind, const std::string& payload, const std::string& id) {
  if (!Ready()) {
    Log::Error("outbox: no store; the " + kind + " record is not kept");
    return std::nullopt;
  }
  const std::string rid = id.empty() ? NewId() : id;
  // OR IGNORE relies on the UNIQUE id: a duplicate is skipped, the step still ends in SQLITE_DONE,
  // and only the change count shows it.
  Statement st(Db(store_), "INSERT OR IGNORE INTO outbox(kind, id, payload) VALUES(?1, ?2, ?3)");
  if (!st) return std::nullopt;
  st.Text(1, kind);
  st.Text(2, rid);
  st.Text(3, payload);
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    Log::Error("outbox: cannot keep the " + kind + " record: " + sqlite3_errmsg(Db(store_)));
    return std::nullopt;
  }
  // Must be read before any other write on this shared connection, which would replace the count.
  if (sqlite3_changes(Db(store_)) == 0) return std::nullopt;  // already waiting
  return rid;
}

std::vector<OutboxRecord> Outbox::Peek(const std::string& kind, std::size_t limit, double nowUnix) const {
  std::vector<OutboxRecord> out;
  if (!Ready() || limit == 0) return out;
  Statement st(Db(store_),
               "SELECT seq, kind, id, payload, attempts, next_attempt FROM outbox "
               "WHERE (?1 = '' OR kind = ?1) AND next_attempt <= ?2 ORDER BY seq LIMIT ?3");
  if (!st) return out;
  st.Text(1, kind);
  sqlite3_bind_double(st.get(), 2, nowUnix);
  // A limit too large for int64 turns negative, which SQLite takes as no limit.
  sqlite3_bind_int64(st.get(), 3, std::int64_t(limit));
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    OutboxRecord r;
    r.seq = sqlite3_column_int64(st.get(), 0);
    r.kind = Column(st.get(), 1);
    r.id = Column(st.get(), 2);
    r.payload = Column(st.get(), 3);
    r.attempts = sqlite3_column_int(st.get(), 4);
    r.nextAttemptUnix = sqlite3_column_double(st.get(), 5);
    out.push_back(std::move(r));
  }
  return out;
}

void Outbox::Remove(const std::vector<std::string>& ids) {
  if (!Ready() || ids.empty()) return;
  // One transaction around the loop means one commit for the whole list instead of one per id.
  sqlite3_exec(Db(store_), "BEGIN", nullptr, nullptr, nullptr);
  {
    Statement st(Db(store_), "DELETE FROM outbox WHERE id = ?1");
    for (const std::string& id : ids) {
      if (!st) break;
      st.Text(1, id);
      sqlite3_step(st.get());
      // A stepped statement must be reset before it can be bound to the next id.
      sqlite3_reset(st.get());
    }
  }
  // The inner scope has finalized the statement by now.
  if (sqlite3_exec(Db(store_), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error(std::string("outbox: cannot remove delivered records: ") + sqlite3_errmsg(Db(store_)));
    // Ends the transaction, so that the store's later writes on this connection do not land inside
    // it. The records stay and will be offered again.
    sqlite3_exec(Db(store_), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Outbox::Postpone(const std::vector<std::string>& ids, double nextAttemptUnix) {
  if (!Ready() || ids.empty()) return;
  sqlite3_exec(Db(store_), "BEGIN", nullptr, nullptr, nullptr);
  {
    // The count is raised in SQL, so an id listed twice is counted twice. The time is absolute,
    // not a delay.
    Statement st(Db(store_), "UPDATE outbox SET attempts = attempts + 1, next_attempt = ?2 WHERE id = ?1");
    for (const std::string& id : ids) {
      if (!st) break;
      st.Text(1, id);
      sqlite3_bind_double(st.get(), 2, nextAttemptUnix);
      sqlite3_step(st.get());
      sqlite3_reset(st.get());
    }
  }
  if (sqlite3_exec(Db(store_), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(Db(store_), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Postponed records count too, so this can exceed what Peek returns for the current time.
std::size_t Outbox::Count(const std::string& kind) const {
  if (!Ready()) return 0;
  Statement st(Db(store_), "SELECT count(*) FROM outbox WHERE ?1 = '' OR kind = ?1");
  if (!st) return 0;
  st.Text(1, kind);
  return sqlite3_step(st.get()) == SQLITE_ROW ? std::size_t(sqlite3_column_int64(st.get(), 0)) : 0;
}

}  // namespace zem
