#pragma once
// Hands the analytics stand-in's events to the event shipper (services/shipping), which
// keeps them in the store's outbox and posts them to the collector. Only wired when a
// collector is configured; the stand-in records an event (and so it is shipped) only while
// its event submission is on.
#include <string>

namespace zem {
class Engine;
namespace sdk {
class DesktopAnalytics;
struct AnalyticsEvent;
}  // namespace sdk
namespace shipping {
class EventShipper;
}
}  // namespace zem

namespace zem::app {

// The outbox payload of an event: a JSON object whose fields are the events table's columns
//   {"time": 1767225600, "kind": "progression", "status": "Start", "p0": "1", "p1": null,
//    "p2": null, "score": null}
//   {"time": ..., "kind": "design", "event_id": "x", "value": 1.5}
//   {"time": ..., "kind": "ad_impression", "network": ..., "ad_unit": ..., "format": ...,
//    "revenue": 0.01, "currency": "USD"}
// time is seconds since 1970 (UTC) when the event was recorded.
std::string EventPayload(const sdk::AnalyticsEvent& event, double unixSeconds);

// Every event the stand-in records from now on goes to the shipper's outbox as an "event".
void ShipAnalyticsEvents(Engine& engine, sdk::DesktopAnalytics& analytics, shipping::EventShipper& shipper);

}  // namespace zem::app
