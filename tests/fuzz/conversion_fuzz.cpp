// Attribution conversion data as an attribution service may deliver it: a JSON object of
// fields becomes a map of texts, anything else an empty map. Every key of the map is a key
// of the object.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz_support.hpp"
#include "sdk/attribution/attribution_sdk.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  fuzz::QuietEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::map<std::string, std::string> fields = sdk::ParseConversionDataText(text);
  if (fields.empty()) return 0;
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) fuzz::Broken("fields read from a text that is not a JSON object");
  for (const auto& [key, value] : fields) {
    auto it = doc.find(key);
    if (it == doc.end()) fuzz::Broken("a field the object does not hold: " + key);
    if (it->is_string() && it->get<std::string>() != value) fuzz::Broken("field " + key + " changed on the way");
  }
  return 0;
}
