/*
 * Renders an ad revenue record as one JSON object, appended field by field, and lists the field
 * names in the same order. A field added to one function has to be added to the other at the same
 * place.
 */
#include "services/core/shipped_records.hpp"

#include <cmath>
#include <cstdio>

#include "engine/core/json_text.hpp"

namespace VorbelSDK {

const std::vector<std::string>& AdRevenueRecord::FieldNames() {
  static const std::vector<std::string> kNames = {
      "time",        "network", "ad_unit",  "format",    "placement",      "network_placement",
      "creative_id", "revenue", "currency", "precision", "application_id", "consent_dialog_state"};
  return kNames;
}

std::string AdRevenueRecord::Payload() const {
  std::string out = "{\"time\":" + std::to_string(time);
  // Each call writes its own leading comma, so time, which has none, must come first.
  auto text = [&out](const char* name, const std::string& value) {
    out += ",\"";
    out += name;
    out += "\":";
    zem::AppendJsonString(out, value);
  };
  text("network", network);
  text("ad_unit", ad_unit);
  text("format", format);
  text("placement", placement);
  text("network_placement", network_placement);
  text("creative_id", creative_id);
  out += ",\"revenue\":";
  // JSON has no infinity or NaN; null keeps the object parseable.
  if (std::isfinite(revenue)) {
    char buf[32];
    // Seventeen significant digits let a double be read back exactly: 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", revenue);
    out += buf;
  } else {
    out += "null";
  }
  text("currency", currency);
  text("precision", precision);
  text("application_id", application_id);
  text("consent_dialog_state", consent_dialog_state);
  out += '}';
  return out;
}

}  // namespace VorbelSDK
