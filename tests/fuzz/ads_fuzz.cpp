// Ad settings files, then the stand-in scripts they hold, as the game reads them at start: a
// file that is not what the settings take is refused with a message naming it; a script that
// is not what its stand-in takes is refused the same way.
#include <string>

#include "fuzz_support.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "services/ads/ads_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  fuzz::QuietEngine();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<VorbelSDK::AdsSettings> settings = VorbelSDK::ParseAdsSettings(text, "ads.json", &error);
  if (!settings) {
    if (error.find("ads.json") == std::string::npos) fuzz::Broken("a refusal that does not name the file: " + error);
    return 0;
  }
  if (!settings->adsScript.empty() && !sdk::AdScript::FromJson(settings->adsScript, &error) && error.empty())
    fuzz::Broken("an ad script refused without a reason");
  error.clear();
  if (!settings->attributionScript.empty() && !sdk::AttributionScript::FromJson(settings->attributionScript, &error) &&
      error.empty())
    fuzz::Broken("an attribution script refused without a reason");
  return 0;
}
