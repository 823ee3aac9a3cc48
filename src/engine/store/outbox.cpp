/*
 * Keeps the waiting records in an SQLite table, working over the store's own connection. The
 * constructor creates or upgrades the table; the other methods do nothing useful without a
 * connection and prepare a statement for each call. Peek only reads, so a sender has to follow it
 * with Remove or Postpone, matched by record id, or the same records come back next time. Trim
 * bounds a kind by age and by count.
 */
#include "engine/store/outbox.hpp"

#include <sqlite3.h>

#include <chrono>
#include <random>

#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace zem {
namespace {

// AUTOINCREMENT never reuses a seq, so its order stays the order of adding even after deletions.
// UNIQUE on id is what Add relies on to turn duplicates away.
constexpr const char* kOutboxSchema =
    "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, "
    "id TEXT NOT NULL UNIQUE, payload TEXT NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, "
    "next_attempt REAL NOT NULL DEFAULT 0, added REAL NOT NULL DEFAULT 0)";
// Tables made before records carried the time they were added get the column (0: unknown).
constexpr const char* kAddedColumn = "ALTER TABLE outbox ADD COLUMN added REAL NOT NULL DEFAULT 0";

sqlite3* Db(const KeyValueStore& store) { return static_cast<sqlite3*>(store.connection()); }

// One prepared statement, finalized at scope end.
class Statement {
 public:
  // A null db or a failed prepare leaves the statement empty, so callers test it before binding or
  // stepping.
  Statement(sqlite3* db, const char* sql) {
    if (db && sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) {
      Log::Error(std::string("outbox: cannot prepare: ") + sqlite3_errmsg(db));
      st_ = nullptr;
    }
  }
  // Finalizing a null statement does nothing, so an empty one needs no check.
  ~Statement() { sqlite3_finalize(st_); }
  // A copy would finalize the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return st_; }
  explicit operator bool() const { return st_ != nullptr; }
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so s need not outlive
  // the call.
  void Text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), int(s.size()), SQLITE_TRANSIENT); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Columns count from 0, unlike parameters. NULL reads as an empty string, and taking the length
// from SQLite keeps text with embedded zeros whole.
std::string Column(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? std::string(reinterpret_cast<const char*>(t), std::size_t(sqlite3_column_bytes(st, i))) : std::string();
}

}  // namespace

Outbox::Outbox(KeyValueStore& store) : store_(store) {
  if (sqlite3* db = Db(store_)) {
    char* err = nullptr;
    if (sqlite3_exec(db, kOutboxSchema, nullptr, nullptr, &err) != SQLITE_OK) {
      Log::Error(std::string("outbox: cannot create its table: ") + (err ? err : "?"));
      sqlite3_free(err);
    } else {
      // CREATE TABLE IF NOT EXISTS leaves an older table as it is, so the column is looked for
      // separately. Preparing the query fails when the column is absent; it is never stepped and
      // reads no rows.
      sqlite3_stmt* probe = nullptr;
      const bool hasAdded =
          sqlite3_prepare_v2(db, "SELECT added FROM outbox LIMIT 0", -1, &probe, nullptr) == SQLITE_OK;
      sqlite3_finalize(probe);
      if (!hasAdded) sqlite3_exec(db, kAddedColumn, nullptr, nullptr, nullptr);
    }
  }
}

bool Outbox::Ready() const { return Db(store_) != nullptr; }

std::string Outbox::NewId() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char* kHex = "0123456789abcdef";
  std::string id(32, '0');
  // Each 64-bit value fills 16 digits, lowest four bits first: a value ending in 0x1f starts its
  // half with "f1".
  for (int half = 0; half < 2; ++half) {
    std::uint64_t v = gen();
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
  Statement st(Db(store_), "INSERT OR IGNORE INTO outbox(kind, id, payload, added) VALUES(?1, ?2, ?3, ?4)");
  if (!st) return std::nullopt;
  st.Text(1, kind);
  st.Text(2, rid);
  st.Text(3, payload);
  // Stored in seconds since 1970, the scale of Trim's nowUnix.
  sqlite3_bind_double(st.get(), 4,
                      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (sqlite3_step(st.get()) != SQLITE_DONE) {
    Log::Error("outbox: cannot keep the " + kind + " record: " + sqlite3_errmsg(Db(store_)));
    return std::nullopt;
  }
  // An ignored duplicate also ends in SQLITE_DONE, so only the number of changed rows tells it
  // from a real insert.
  if (sqlite3_changes(Db(store_)) == 0) return std::nullopt;  // already waiting
  return rid;
}

std::vector<OutboxRecord> Outbox::Peek(const std::string& kind, std::size_t limit, double nowUnix) const {
  std::vector<OutboxRecord> out;
  if (!Ready() || limit == 0) return out;
  // New records have next_attempt 0 and are due at once. The default nowUnix of 1e300 lies beyond
  // any real time, so it returns postponed records as well.
  Statement st(Db(store_),
               "SELECT seq, kind, id, payload, attempts, next_attempt FROM outbox "
               "WHERE (?1 = '' OR kind = ?1) AND next_attempt <= ?2 ORDER BY seq LIMIT ?3");
  if (!st) return out;
  st.Text(1, kind);
  sqlite3_bind_double(st.get(), 2, nowUnix);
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
  // One transaction covers the whole batch, so it is committed once rather than for each id.
  sqlite3_exec(Db(store_), "BEGIN", nullptr, nullptr, nullptr);
  {
    Statement st(Db(store_), "DELETE FROM outbox WHERE id = ?1");
    for (const std::string& id : ids) {
      if (!st) break;
      st.Text(1, id);
      sqlite3_step(st.get());
      // The statement must be reset before it can be bound and run for the next id.
      sqlite3_reset(st.get());
    }
  }
  if (sqlite3_exec(Db(store_), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error(std::string("outbox: cannot remove delivered records: ") + sqlite3_errmsg(Db(store_)));
    // Closes the transaction that the failed COMMIT may have left open on the shared connection.
    // The records then stay, and can be sent again.
    sqlite3_exec(Db(store_), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Outbox::Postpone(const std::vector<std::string>& ids, double nextAttemptUnix) {
  if (!Ready() || ids.empty()) return;
  sqlite3_exec(Db(store_), "BEGIN", nullptr, nullptr, nullptr);
  {
    // After Postpone to 1000, a record with 2 attempts has 3; Peek at 999 skips it and at 1000
    // returns it. Ids no longer in the table match no row.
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

// Counts postponed records too, so the result can exceed what Peek returns for the same kind.
std::size_t Outbox::Count(const std::string& kind) const {
  if (!Ready()) return 0;
  Statement st(Db(store_), "SELECT count(*) FROM outbox WHERE ?1 = '' OR kind = ?1");
  if (!st) return 0;
  st.Text(1, kind);
  return sqlite3_step(st.get()) == SQLITE_ROW ? std::size_t(sqlite3_column_int64(st.get(), 0)) : 0;
}

// Here kind is matched exactly: "" does not stand for every kind as it does in Peek and Count.
std::size_t Outbox::Trim(const std::string& kind, std::size_t maxCount, double maxAgeSeconds, double nowUnix) {
  if (!Ready()) return 0;
  std::size_t dropped = 0;
  {
    // Records whose time of adding is unknown (0) are spared here, though the count limit below
    // can still drop them. With nowUnix 1000000 and a maximum age of 86400, those added before
    // 913600 go.
    Statement old(Db(store_), "DELETE FROM outbox WHERE kind = ?1 AND added > 0 AND added < ?2");
    if (old) {
      old.Text(1, kind);
      sqlite3_bind_double(old.get(), 2, nowUnix - maxAgeSeconds);
      if (sqlite3_step(old.get()) == SQLITE_DONE) dropped += std::size_t(sqlite3_changes(Db(store_)));
    }
  }
  // Kept apart so that the log can tell the two reasons for dropping.
  const std::size_t aged = dropped;
  {
    // Runs after the age limit, so only the survivors count. With seq 1 to 5 and maxCount 3, the
    // subquery keeps 3, 4 and 5, and 1 and 2 go; maxCount 0 drops the whole kind.
    Statement over(Db(store_),
                   "DELETE FROM outbox WHERE kind = ?1 AND seq NOT IN "
                   "(SELECT seq FROM outbox WHERE kind = ?1 ORDER BY seq DESC LIMIT ?2)");
    if (over) {
      over.Text(1, kind);
      sqlite3_bind_int64(over.get(), 2, std::int64_t(maxCount));
      if (sqlite3_step(over.get()) == SQLITE_DONE) dropped += std::size_t(sqlite3_changes(Db(store_)));
    }
  }
  if (dropped > 0)
    Log::Warning("outbox: dropped the " + std::to_string(dropped) + " oldest \"" + kind + "\" records (" +
                 std::to_string(aged) + " older than " + std::to_string(int(maxAgeSeconds / 86400)) + " days, " +
                 std::to_string(dropped - aged) + " beyond the " + std::to_string(maxCount) + " kept)");
  return dropped;
}

}  // namespace zem
