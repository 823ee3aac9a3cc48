#pragma once
// Ships the records of the store's outbox (engine/store/outbox.hpp) to a collector: a
// ClickHouse server's HTTP interface, in batches of JSON lines,
//   POST <collector>?query=INSERT INTO <table> FORMAT JSONEachRow
// one table per record kind: analytics events ("event") and ad revenue records ("ilrd").
// Other kinds ("feedback") are left to their own senders.
//
// Each shipped row is the record's payload (a JSON object) with two fields in front: "id",
// the record's unique id, and "player_id". A payload that is not a JSON object, or that has
// an "id" or "player_id" of its own, ships whole as the text of a "payload" field instead.
// The server skips fields its table does not have (input_format_skip_unknown_fields), so a
// table needs only the columns it wants; a ReplacingMergeTree ordered by id folds a batch
// that was sent twice.
//
// Delivery: a record leaves the outbox only after the collector answered 2xx for its batch,
// so a killed run or a dead network loses nothing and at worst sends a batch again. A
// failed batch waits first 2 s, then twice as long after every further failure (at most
// 10 minutes); a batch the collector refuses as bad (4xx) is halved until the record it
// refuses is alone, and only that one waits. Waiting times are kept in the outbox, so they
// hold across runs.
//
// Consent: at the moment a batch is taken, event records ship only while the stored flag
// "AnalyticsTracking" is 1, ILRD records only while "AdvertisingTracking" is 1 (an absent
// flag reads as 1; any other value is a refusal). Refused records stay in the outbox, unsent.
//
// Threads and frames: a batch is taken from the outbox and finished (removed or postponed)
// on the frame thread, and sent on the engine's web worker (engine/web), so no frame waits
// for the network. Enqueue may be called from any thread: on the frame thread the record
// is in the outbox when it returns; from another thread it is added at the next frame.
//
// With no collector configured nothing is made: no shipper, nothing sent.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/store/outbox.hpp"
#include "engine/web/web_request.hpp"
#include "services/core/shipped_records.hpp"

namespace zem::shipping {

struct ShippingSettings {
  // The collector's HTTP endpoint, e.g. "http://127.0.0.1:8123/" or, with a database and
  // credentials, "https://user:secret@host:8443/?database=game". "" = nothing is sent.
  std::string collectorUrl;
  std::string eventsTable = "zem_events";
  std::string ilrdTable = "zem_ilrd";
  std::size_t batchRecords = 200;       // at most this many records per batch
  std::size_t batchBytes = 512 * 1024;  // and about this many bytes of rows
  double batchWaitSeconds = 1.0;        // a new record waits this long for others to join it
  double idlePollSeconds = 5.0;         // how often an idle shipper looks for records due again
  double firstRetrySeconds = 2.0;       // a failed batch waits this long, doubled per failure
  double maxRetrySeconds = 600.0;
  float requestSeconds = 20.0f;  // time limit of one POST
};

// What a shipper did so far (tests, the report, the timeline).
struct ShippingStats {
  std::size_t batchesSent = 0;  // answered 2xx
  std::size_t recordsSent = 0;
  std::size_t batchesFailed = 0;  // any other answer, or none
  std::size_t recordsHeld = 0;    // records left unsent at the last look because of consent
};

class EventShipper : public EngineSystem {
 public:
  // Record kinds this shipper sends.
  static constexpr const char* kEventKind = "event";
  static constexpr const char* kIlrdKind = VorbelSDK::AdRevenueRecord::kKind;
  // Stored consent flags (1 = allowed; absent = 1), as the privacy manager stores them.
  static constexpr const char* kAnalyticsTrackingKey = VorbelSDK::ConsentKeys::AnalyticsTracking;
  static constexpr const char* kAdvertisingTrackingKey = VorbelSDK::ConsentKeys::AdvertisingTracking;

  // The engine's shipper, made with the settings (replacing an earlier one), on the current
  // engine's default store. Returns nullptr and makes nothing when no collector is set.
  static EventShipper* Start(Engine& engine, ShippingSettings settings);
  // The engine's shipper, or nullptr.
  static EventShipper* Of(Engine& engine);

  EventShipper(Engine& engine, ShippingSettings settings);
  ~EventShipper() override;

  // Adds a record (payload: a JSON object, as text) to the outbox for shipping. Returns the
  // record's id; on the frame thread it is durable by then. Any thread.
  std::string Enqueue(const std::string& kind, std::string payload);

  // Once per frame: finishes a batch whose answer came, takes and sends the next one when due.
  void OnLateFrame(float) override { Tick(); }
  int Order() const override { return SystemOrder::kEventShipper; }
  void Tick();

  // Moves the records handed in from other threads into the outbox now instead of at the next
  // frame (the application is going to the background, where it may be ended). Frame thread.
  void Flush() { TakeIntake(); }

  // Keeps sending what is due, waiting for answers, until nothing is left to send, nothing
  // is due before the deadline, or `seconds` of wall time passed (an orderly quit's last
  // chance). Frame thread, outside frames.
  void Drain(double seconds);

  const ShippingStats& stats() const { return stats_; }
  const ShippingSettings& settings() const { return settings_; }
  // The collector's address as log lines show it: without credentials or query.
  std::string collectorForLog() const;
  // A row of a record as shipped (one JSON object, no line break).
  static std::string Row(const OutboxRecord& record, const std::string& playerId);
  // Seconds a batch waits after its records' attempts-th failure.
  static double RetryDelay(const ShippingSettings& settings, int attempts);

 private:
  struct Route {
    std::string kind, table, consentKey;
  };
  struct InFlight {
    web::WebRequest request;
    std::vector<std::string> ids;
    std::vector<int> attempts;
    std::size_t route = 0;
  };

  bool Allowed(const Route& route) const;
  void TakeIntake();
  void Due();
  bool SendNext(double nowUnix);
  void Finish();
  std::string InsertUrl(const std::string& table) const;
  static double NowUnix();
  static double Steady();

  [[maybe_unused]] Engine& engine_;  // the engine it ships for (not read yet)
  ShippingSettings settings_;
  Outbox outbox_;
  std::vector<Route> routes_;
  std::size_t nextRoute_ = 0;
  std::thread::id frameThread_;
  std::mutex intakeMutex_;
  std::vector<std::pair<std::string, std::string>> intake_;  // kind, payload (from other threads)
  std::vector<std::string> intakeIds_;
  std::optional<InFlight> inFlight_;
  std::size_t batchLimit_;
  double dueAt_ = 0;         // steady time from which to look for records to send
  double backoffUntil_ = 0;  // after a failed batch, nothing is sent before this
  bool failing_ = false;     // the last batch failed (one log line per streak)
  ShippingStats stats_;
};

}  // namespace zem::shipping
