/*
 * Reads a store into a list in two steps, keys and kinds by SQL on its connection, then the values
 * through its getters, and writes such a list back through its setters. The kind decides which
 * value field is filled, compared and written back.
 */
#include "engine/store/store_snapshot.hpp"

#include <sqlite3.h>

#include <cstring>

#include "engine/store/store.hpp"

namespace zem {

bool StoredValue::operator==(const StoredValue& o) const {
  if (key != o.key || kind != o.kind) return false;
  switch (kind) {
    case Kind::Int:
      return i == o.i;
    case Kind::Float:
      return std::memcmp(&f, &o.f, sizeof f) == 0;
    case Kind::String:
      return s == o.s;
  }
  return false;
}

std::vector<StoredValue> Snapshot(const KeyValueStore& store) {
  std::vector<StoredValue> out;
  auto* db = static_cast<sqlite3*>(store.connection());
  sqlite3_stmt* st = nullptr;
  if (!db || sqlite3_prepare_v2(db, "SELECT key, kind FROM kv ORDER BY key", -1, &st, nullptr) != SQLITE_OK) {
    // The statement is still null without a connection, and finalizing null does nothing.
    sqlite3_finalize(st);
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    StoredValue v;
    const unsigned char* k = sqlite3_column_text(st, 0);
    v.key = k ? std::string(reinterpret_cast<const char*>(k), std::size_t(sqlite3_column_bytes(st, 0))) : "";
    const int kind = sqlite3_column_int(st, 1);
    // Any kind other than 1 or 2 is taken as an int.
    v.kind = kind == 1 ? StoredValue::Kind::Float : kind == 2 ? StoredValue::Kind::String : StoredValue::Kind::Int;
    out.push_back(std::move(v));
  }
  sqlite3_finalize(st);
  // The getter must match the kind: the int 16777217 read through GetFloat would come back as
  // 16777216.
  for (StoredValue& v : out) switch (v.kind) {
      case StoredValue::Kind::Int:
        v.i = store.GetInt(v.key);
        break;
      case StoredValue::Kind::Float:
        v.f = store.GetFloat(v.key);
        break;
      case StoredValue::Kind::String:
        v.s = store.GetString(v.key);
        break;
    }
  return out;
}

void Restore(KeyValueStore& store, const std::vector<StoredValue>& values) {
  // Clearing comes first, since afterwards it would delete the restored values too.
  store.DeleteAll();
  for (const StoredValue& v : values) switch (v.kind) {
      case StoredValue::Kind::Int:
        store.SetInt(v.key, v.i);
        break;
      case StoredValue::Kind::Float:
        store.SetFloat(v.key, v.f);
        break;
      case StoredValue::Kind::String:
        store.SetString(v.key, v.s);
        break;
    }
}

}  // namespace zem
