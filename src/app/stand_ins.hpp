#pragma once
// The desktop stand-ins of the ad, attribution and store-review SDKs, built by the session with
// the scripts of the deployment settings (ads.standIn and attribution.standIn of the ad
// settings, reviewStandIn of the feedback settings) and then handed to the engine (Use). The
// services see only the SDKs' interfaces. A settings file or script that does not read leaves
// that stand-in's defaults, with one error line naming the file and the key.
#include <string>

#include "engine/core/engine.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "sdk/review/desktop_review.hpp"

namespace zem::app {

struct StandInFiles {
  std::string ads;       // the ad manager's settings; "" = the stand-ins' defaults
  std::string feedback;  // the reviews manager's settings; "" = the review stand-in's defaults
};

struct StandIns {
  sdk::DesktopAds& ads;
  sdk::DesktopAttribution& attribution;
  sdk::DesktopReview& review;
};

// The settings files the scene's ad manager and reviews manager name (their SettingsFile, against
// the scene's directory); adsOverride, when given, in place of the ad manager's.
StandInFiles StandInFilesOf(const std::string& scenePath, const std::string& adsOverride);

// Builds the three stand-ins from the files and makes them the engine's implementations.
StandIns UseStandIns(Engine& engine, const StandInFiles& files);

}  // namespace zem::app
