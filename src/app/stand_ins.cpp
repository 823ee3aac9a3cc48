#include "app/stand_ins.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/file_reader.hpp"
#include "engine/core/log.hpp"
#include "engine/data/scene_loader.hpp"
#include "services/ads/ads_settings.hpp"
#include "services/consent/review/feedback_settings.hpp"

namespace zem::app {

namespace fs = std::filesystem;

namespace {

// The SettingsFile of the first component of the given type in the scene file, or "".
std::string SettingsFileOf(nlohmann::json& scene, const std::string& type) {
  std::string found;
  data::ForEachObjectEntry(scene, [&](nlohmann::json& obj) {
    // A component of the right type whose SettingsFile is missing or not a string is passed over
    // and the search goes on. The is_object test comes first because value() throws on anything
    // but an object.
    if (auto cs = obj.find("components"); cs != obj.end() && cs->is_array())
      for (const nlohmann::json& c : *cs)
        if (c.is_object() && c.value("type", "") == type)
          if (auto f = c.find("SettingsFile"); f != c.end() && f->is_string()) {
            found = f->get<std::string>();
            return false;
          }
    return true;
  });
  return found;
}

}  // namespace

StandInFiles StandInFilesOf(const std::string& scenePath, const std::string& adsOverride) {
  StandInFiles files;
  // A scene that does not read is reported by the loader, which reads it next.
  nlohmann::json scene;
  std::string unread;
  const bool read = data::ReadSceneFile(scenePath, scene, unread);
  const fs::path dir = fs::path(scenePath).parent_path();
  // A relative name is taken from the scene's directory: "../cfg/ads.json" in "levels/main.json"
  // gives "cfg/ads.json". An empty name stays empty, since joining it would name the directory
  // itself.
  auto resolve = [&](const std::string& name) {
    if (name.empty()) return std::string();
    const fs::path p(name);
    return (p.is_absolute() ? p : dir / p).lexically_normal().string();
  };
  if (read) {
    files.ads = resolve(SettingsFileOf(scene, "VorbelAdvertisingManager"));
    files.feedback = resolve(SettingsFileOf(scene, "VorbelReviewsManager"));
  }
  // Used exactly as given, not against the scene's directory, and also when the scene could not be
  // read.
  if (!adsOverride.empty()) files.ads = adsOverride;
  return files;
}

StandIns UseStandIns(Engine& engine, const StandInFiles& files) {
  auto ads = std::make_unique<sdk::DesktopAds>();
  auto attribution = std::make_unique<sdk::DesktopAttribution>();
  auto review = std::make_unique<sdk::DesktopReview>();
  std::string error;
  if (!files.ads.empty()) {
    if (std::optional<VorbelSDK::AdsSettings> settings = VorbelSDK::LoadAdsSettings(files.ads, &error)) {
      if (!settings->adsScript.empty()) {
        if (auto script = sdk::AdScript::FromJson(settings->adsScript, &error))
          ads->SetScript(std::move(*script));
        else
          Log::Error("stand-ins: " + files.ads + ": ads.standIn." + error + "; the ad stand-in keeps its script");
      }
      if (!settings->attributionScript.empty()) {
        if (auto script = sdk::AttributionScript::FromJson(settings->attributionScript, &error))
          attribution->SetScript(std::move(*script));
        else
          Log::Error("stand-ins: " + files.ads + ": attribution.standIn." + error +
                     "; the attribution stand-in keeps its script");
      }
    }
    // A file that does not read is reported by the ad manager, which reads it too.
  }
  if (!files.feedback.empty()) {
    if (std::optional<VorbelSDK::FeedbackSettings> settings = VorbelSDK::LoadFeedbackSettings(files.feedback, &error);
        settings && !settings->reviewScript.empty()) {
      if (auto script = sdk::ReviewScript::FromJson(settings->reviewScript, &error))
        review->SetScript(*script);
      else
        Log::Error("stand-ins: " + files.feedback + ": reviewStandIn." + error +
                   "; the review stand-in keeps its defaults");
    }
  }
  // Taken before the moves, which leave the pointers null. The objects stay where they are on the
  // heap, so the returned references hold for as long as the new owner keeps them.
  sdk::DesktopAds& a = *ads;
  sdk::DesktopAttribution& t = *attribution;
  sdk::DesktopReview& r = *review;
  sdk::Ads::Use(engine, std::move(ads));
  sdk::Attribution::Use(engine, std::move(attribution));
  sdk::Review::Use(engine, std::move(review));
  return StandIns{a, t, r};
}

}  // namespace zem::app
