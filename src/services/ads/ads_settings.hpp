#pragma once
// The deployment settings of the advertising services: the ad SDK key, the ad unit ids, the
// attribution developer key and application id, the application identifier of the revenue
// records, and the scripts of the desktop stand-ins. They live in a settings file under
// data/ (data/settings/ads.json), never in code; the scene names the file it uses
// (VorbelAdvertisingManager.SettingsFile).
//
//   { "applicationIdentifier": "com.example.game",
//     "ads": { "sdkKey": "<86 characters>",
//              "android": { "rewarded": "...", "interstitial": "...", "banner": "...", "appId": "..." },
//              "ios": { ... the same four ... },
//              "standIn": { the ad stand-in's script, see sdk/ads/desktop_ads.hpp } },
//     "attribution": { "devKey": "...", "appId": "...",
//                      "standIn": { the attribution stand-in's script } } }
//
// Every key is optional; // and /* */ comments are allowed. A unit id given as null counts as
// not given. The secrets (the SDK key, the developer key) are never logged.
#include <optional>
#include <string>

namespace VorbelSDK {

struct AdUnitIds {
  std::optional<std::string> rewarded, interstitial, banner, appId;
};

struct AdsSettings {
  std::string sdkKey;
  AdUnitIds android, ios;
  std::optional<std::string> attributionDevKey, attributionAppId;
  std::string applicationIdentifier;
  // The stand-ins' scripts as JSON text; "" when the file gives none.
  std::string adsScript, attributionScript;
};

// Reads a settings file (a regular file of at most 1 MiB). nullopt when it cannot be read or
// holds something unexpected, with *error naming the file and the key.
[[nodiscard]] std::optional<AdsSettings> LoadAdsSettings(const std::string& path, std::string* error);
// The same from text; file names the source in messages.
[[nodiscard]] std::optional<AdsSettings> ParseAdsSettings(const std::string& text, const std::string& file,
                                                          std::string* error);

}  // namespace VorbelSDK
