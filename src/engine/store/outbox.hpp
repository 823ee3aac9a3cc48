#pragma once
// A durable outbox: records waiting to be delivered somewhere (analytics events, ad revenue
// records, feedback pages), kept in a table of the key-value store's database file. A record
// is durable when Add returns, so a killed process loses nothing; it leaves the outbox only
// when its sender calls Remove after a confirmed delivery, so a failed or interrupted send is
// tried again later. Each record has a unique id (given by the caller, or made here), which a
// receiver can use to fold records that were sent twice.
//
// Main thread only, like the store. A sender on another thread takes a copy of the records
// (Peek) on the main thread and reports back there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zem {

class KeyValueStore;

struct OutboxRecord {
  std::int64_t seq = 0;        // order of adding
  std::string kind;            // "event", "ilrd", "feedback", ...
  std::string id;              // unique
  std::string payload;         // the record as text (JSON)
  int attempts = 0;            // sends tried so far
  double nextAttemptUnix = 0;  // earliest time (seconds since 1970, UTC) for the next try
};

class Outbox {
 public:
  // The outbox in store's file; the store must outlive it.
  explicit Outbox(KeyValueStore& store);

  // Adds a record; id "" makes a random one. Returns the id, or nullopt when the record
  // could not be stored (logged), or when a record with that id is already waiting.
  std::optional<std::string> Add(const std::string& kind, const std::string& payload, const std::string& id = "");
  // Up to limit records of kind (every kind when kind is ""), oldest first, whose next attempt
  // is due at nowUnix.
  std::vector<OutboxRecord> Peek(const std::string& kind, std::size_t limit, double nowUnix = 1e300) const;
  // Removes the records with these ids (a confirmed delivery). Unknown ids are ignored.
  void Remove(const std::vector<std::string>& ids);
  // Counts a failed attempt for each id and sets when the next may start.
  void Postpone(const std::vector<std::string>& ids, double nextAttemptUnix);
  std::size_t Count(const std::string& kind = "") const;
  // Keeps the records of kind within bounds: drops those added more than maxAgeSeconds before
  // nowUnix, then the oldest beyond maxCount, with a line in the log. Returns how many went.
  // For records nobody may ever collect (no collector configured), which would otherwise
  // stay for good.
  std::size_t Trim(const std::string& kind, std::size_t maxCount, double maxAgeSeconds, double nowUnix);

  // A random id of 32 hex digits.
  static std::string NewId();

 private:
  bool Ready() const;
  KeyValueStore& store_;
};

}  // namespace zem
