/*
 * Turns conversion data into a flat map of strings and connects the attribution functions to the
 * engine's seam. The parser keeps no state and reports every refusal as an empty map.
 */
#include "sdk/attribution/attribution_sdk.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/json_depth.hpp"
#include "engine/core/log.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "sdk/seam/sdk_seam.hpp"

namespace zem::sdk {
namespace {

using Seam = SdkSeam<AttributionSdk, DesktopAttribution, NullAttribution, SystemOrder::kAttributionSdk>;

constexpr std::size_t kMaxConversionBytes = 1024 * 1024;
constexpr int kMaxNesting = 64;

}  // namespace

std::map<std::string, std::string> ParseConversionDataText(const std::string& text) {
  std::map<std::string, std::string> out;
  // Size and nesting are checked before parsing, so oversized or very deep text never reaches the
  // parser.
  if (text.size() > kMaxConversionBytes || JsonNesting(text) > kMaxNesting) return out;
  // The false turns exceptions off; malformed text comes back as a discarded value instead.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return out;
  // For example, {"a":"x","n":5,"o":{"k":true}} gives a = x, n = 5 and o = {"k":true}. Only the
  // top level is split up.
  for (auto& [key, value] : j.items())
    out[key] = value.is_string() ? value.get<std::string>()
                                 : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return out;
}

namespace Attribution {
AttributionSdk& Of(Engine& engine) { return Seam::Of(engine); }
AttributionSdk& Use(Engine& engine, std::unique_ptr<AttributionSdk> sdk) { return Seam::Use(engine, std::move(sdk)); }
DesktopAttribution* StandIn(const Engine& engine) { return Seam::StandIn(engine); }
DesktopAttribution& UseStandIn(Engine& engine) {
  // The cast relies on Seam::Use returning the object it was just handed.
  return static_cast<DesktopAttribution&>(Seam::Use(engine, std::make_unique<DesktopAttribution>()));
}

}  // namespace Attribution

}  // namespace zem::sdk
