// The payload an analytics event ships with, for every kind: the columns the collector's
// zem_events table has (scripts/clickhouse_tables.sql), absent values as null.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shipping_bridge.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace zem::test {
namespace {

using nlohmann::json;
using Event = sdk::AnalyticsEvent;

// Three builders make one event per case, app::EventPayload turns it into JSON text, and the
// parsed object is compared with a literal. The comparison covers the whole object, so an extra,
// missing or renamed column fails a case just as a wrong value does. A builder fills only the
// fields its cases need: the progression one leaves p2 unset, which is why those cases expect it
// as null.
Event Progression(sdk::ProgressionStatus status, std::optional<std::string> p1, std::optional<int> score) {
  Event e;
  e.kind = Event::Kind::Progression;
  e.status = status;
  e.p0 = "level";
  e.p1 = std::move(p1);
  e.score = score;
  return e;
}
Event Design(std::string id, float value) {
  Event e;
  e.kind = Event::Kind::Design;
  e.id = std::move(id);
  // The field is a float, so a finite case needs a number a float holds exactly, as 1.5 is, to
  // equal the double in the expected JSON.
  e.value = value;
  return e;
}
Event Impression(double revenue) {
  Event e;
  e.kind = Event::Kind::AdImpression;
  e.impression = sdk::AdImpression{"Net", "unit-1", "interstitial", revenue, "USD"};
  return e;
}

TEST(ShippedEventPayload, EveryKindCarriesItsColumns) {
  struct Case {
    const char* name;
    Event event;
    json expected;  // besides "time"
  };
  // JSON has no way to write NaN or infinity, so the cases using them expect null with the column
  // still present. A score of 0, by contrast, must stay 0.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"progression start",
       Progression(sdk::ProgressionStatus::Start, std::nullopt, std::nullopt),
       {{"kind", "progression"},
        {"status", "Start"},
        {"p0", "level"},
        {"p1", nullptr},
        {"p2", nullptr},
        {"score", nullptr}}},
      {"progression complete",
       Progression(sdk::ProgressionStatus::Complete, "3", 120),
       {{"kind", "progression"},
        {"status", "Complete"},
        {"p0", "level"},
        {"p1", "3"},
        {"p2", nullptr},
        {"score", 120}}},
      {"progression fail",
       Progression(sdk::ProgressionStatus::Fail, std::nullopt, 0),
       {{"kind", "progression"}, {"status", "Fail"}, {"p0", "level"}, {"p1", nullptr}, {"p2", nullptr}, {"score", 0}}},
      {"design", Design("overlay:open", 1.5f), {{"kind", "design"}, {"event_id", "overlay:open"}, {"value", 1.5}}},
      {"design without a number",
       Design("x", std::numeric_limits<float>::infinity()),
       {{"kind", "design"}, {"event_id", "x"}, {"value", nullptr}}},
      {"ad impression",
       Impression(0.0125),
       {{"kind", "ad_impression"},
        {"network", "Net"},
        {"ad_unit", "unit-1"},
        {"format", "interstitial"},
        {"revenue", 0.0125},
        {"currency", "USD"}}},
      {"ad impression without a number",
       Impression(nan),
       {{"kind", "ad_impression"},
        {"network", "Net"},
        {"ad_unit", "unit-1"},
        {"format", "interstitial"},
        {"revenue", nullptr},
        {"currency", "USD"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fraction .75 tells dropping from rounding: rounding to the nearest second would give
    // 1767225601.
    json payload = json::parse(app::EventPayload(c.event, 1767225600.75));
    EXPECT_EQ(payload["time"], 1767225600) << "whole seconds since 1970";
    // Time has been checked above and is not in the expected literals, so it has to go before the
    // whole objects are compared.
    payload.erase("time");
    EXPECT_EQ(payload, c.expected);
  }
}

}  // namespace
}  // namespace zem::test
