// Remote configuration documents, as a file or a server may give them: the analytics
// stand-in takes a JSON object of keys and values and refuses anything else, keeping the
// configuration it had. What it takes reads back key by key, and as one compact text.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz_support.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  fuzz::QuietEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  sdk::DesktopAnalytics analytics;
  if (!analytics.SetRemoteConfigContent("{\"kept\": \"before\"}")) fuzz::Broken("a plain configuration was refused");
  const bool taken = analytics.SetRemoteConfigContent(text);
  if (!analytics.IsRemoteConfigsReady()) fuzz::Broken("the configuration is no longer ready");
  const nlohmann::json content = nlohmann::json::parse(analytics.GetRemoteConfigsContentAsString(), nullptr, false);
  if (!content.is_object()) fuzz::Broken("the configuration's text is not a JSON object");
  if (!taken) {
    if (analytics.GetRemoteConfigsValueAsString("kept", std::nullopt) != "before")
      fuzz::Broken("a refused document changed the configuration");
    return 0;
  }
  for (const auto& [key, value] : content.items()) {
    const std::optional<std::string> read = analytics.GetRemoteConfigsValueAsString(key, std::nullopt);
    if (!read) fuzz::Broken("key " + key + " of the configuration does not read back");
    if (value.is_string() && *read != value.get<std::string>()) fuzz::Broken("key " + key + " reads back changed");
  }
  return 0;
}
