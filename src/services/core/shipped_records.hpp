#pragma once
// What the services leave on the device for the collector, defined once: the stored consent
// flags that decide whether a record may leave, and the impression-level ad revenue record
// that the ad manager writes and the collector's zem_ilrd table reads
// (scripts/clickhouse_tables.sql: one column per field, under the same name).
#include <cstdint>
#include <string>
#include <vector>

namespace VorbelSDK {

// The player's stored consent choices: 1 = allowed, absent = allowed, anything else = refused.
struct ConsentKeys {
  static constexpr const char* AdvertisingTracking = "AdvertisingTracking";
  static constexpr const char* AnalyticsTracking = "AnalyticsTracking";
};

// One ad impression's revenue, as shipped. The record's id and the player id are not part of
// it: the outbox gives the id, and the shipper adds the player id only when the record may
// leave the device.
struct AdRevenueRecord {
  static constexpr const char* kKind = "ilrd";  // the outbox kind

  std::int64_t time = 0;  // seconds since 1970 (UTC)
  std::string network;    // the ad network that filled the impression
  std::string ad_unit;
  std::string format;  // "interstitial", "rewarded", "banner", "mrec"
  std::string placement;
  std::string network_placement;
  std::string creative_id;
  double revenue = 0;  // not finite: shipped as null
  std::string currency = "USD";
  std::string precision;  // "exact", "estimated", ...
  std::string application_id;
  std::string consent_dialog_state;

  // The fields in the order Payload writes them.
  static const std::vector<std::string>& FieldNames();
  // One JSON object, no line break.
  std::string Payload() const;
};

}  // namespace VorbelSDK
