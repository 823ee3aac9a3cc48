/*
 * Turns each analytics event into a JSON payload and queues it with the event shipper.
 * ShipAnalyticsEvents registers a listener through AnalyticsTap, and that listener stamps the
 * event with the current time, has EventPayload build the text and enqueues it.
 */
#include "app/shipping_bridge.hpp"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/run_timeline.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/shipping/event_shipper.hpp"

namespace zem::app {

std::string EventPayload(const sdk::AnalyticsEvent& e, double unixSeconds) {
  using nlohmann::json;
  json j;
  // Whole seconds, rounded down: 1767225600.9 becomes 1767225600.
  j["time"] = std::int64_t(std::floor(unixSeconds));
  // An absent value becomes null, so the key is present either way.
  auto opt = [](const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); };
  switch (e.kind) {
    case sdk::AnalyticsEvent::Kind::Progression:
      j["kind"] = "progression";
      j["status"] = e.status == sdk::ProgressionStatus::Start      ? "Start"
                    : e.status == sdk::ProgressionStatus::Complete ? "Complete"
                                                                   : "Fail";
      j["p0"] = e.p0;
      j["p1"] = opt(e.p1);
      j["p2"] = opt(e.p2);
      j["score"] = e.score ? json(*e.score) : json(nullptr);
      break;
    case sdk::AnalyticsEvent::Kind::Design:
      j["kind"] = "design";
      j["event_id"] = e.id;
      // NaN and infinity have no JSON form, so they are sent as null, as is done for revenue
      // below.
      j["value"] = std::isfinite(e.value) ? json(e.value) : json(nullptr);
      break;
    case sdk::AnalyticsEvent::Kind::AdImpression:
      j["kind"] = "ad_impression";
      j["network"] = e.impression.network;
      j["ad_unit"] = e.impression.adUnit;
      j["format"] = e.impression.format;
      j["revenue"] = std::isfinite(e.impression.revenue) ? json(e.impression.revenue) : json(nullptr);
      j["currency"] = e.impression.currency;
      break;
  }
  // Compact, on one line. Invalid UTF-8 in a string is replaced, where the library's default
  // handler would throw out of the listener.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void ShipAnalyticsEvents(Engine& engine, sdk::DesktopAnalytics& analytics, shipping::EventShipper& shipper) {
  // The shipper is captured by reference, so it must outlive the reporting of events. The
  // ready-made JSON is ignored because the payload has its own layout.
  AnalyticsTap::Listen(engine, analytics, [&shipper](const sdk::AnalyticsEvent& e, const std::string&) {
    using namespace std::chrono;
    shipper.Enqueue(shipping::EventShipper::kEventKind,
                    EventPayload(e, duration<double>(system_clock::now().time_since_epoch()).count()));
  });
}

}  // namespace zem::app
