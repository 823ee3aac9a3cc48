#pragma once
// Every value of a key-value store at once, and putting such a snapshot back: what a run
// recording keeps of the save data it started from and ended with. Reads the store's own
// table through its connection (kind 0 int, 1 float, 2 string, as store.cpp keeps them).
// Main thread only, like the store.
#include <cstdint>
#include <string>
#include <vector>

namespace zem {

class KeyValueStore;

struct StoredValue {
  enum class Kind { Int, Float, String };
  std::string key;
  Kind kind = Kind::Int;
  std::int32_t i = 0;
  float f = 0;
  std::string s;
  // Floats compare by their bits, so a NaN equals itself.
  bool operator==(const StoredValue& o) const;
};

// The store's values ordered by key; empty for a store without a connection.
std::vector<StoredValue> Snapshot(const KeyValueStore& store);
// Makes the store hold exactly the snapshot's values (every other key is deleted).
void Restore(KeyValueStore& store, const std::vector<StoredValue>& values);

}  // namespace zem
