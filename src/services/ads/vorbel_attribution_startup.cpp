/*
 * Fills in missing attribution credentials from a deployment file, passes them to the attribution
 * SDK, and withdraws its listener when the component goes away. Creation has to come before start,
 * because start reads the key and id once and hands them over. The four notification handlers
 * share one helper and differ only in the tag, the text and the final flag.
 */
#include "services/ads/vorbel_attribution_startup.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "sdk/attribution/attribution_sdk.hpp"
#include "services/ads/ads_settings.hpp"
#include "services/ads/conversion_listener.hpp"

namespace VorbelSDK {

namespace sdk = zem::sdk;
using Startup = VorbelAttributionStartup;

void Startup::Describe(zem::data::TypeBuilder<Startup>& t) {
  t.Field("devKey", &Startup::devKey);
  t.Field("appID", &Startup::appID);
  t.Field("isDebug", &Startup::isDebug)
      .Field("getConversionData", &Startup::getConversionData)
      .Field("tokenSent", &Startup::tokenSent)
      .Field("SettingsFile", &Startup::SettingsFile, zem::data::AssetPath);
}

// The listener is built around a reference to this component, so it must not outlive it; the
// component owns it and the SDK only gets a raw pointer.
Startup::VorbelAttributionStartup() : listener_(std::make_unique<detail::ConversionListener<Startup>>(*this)) {}
// Defined here, where the listener type is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
Startup::~VorbelAttributionStartup() = default;

void Startup::OnCreate() {
  if (SettingsFile.empty()) return;
  std::string error;
  std::optional<AdsSettings> settings = LoadAdsSettings(SettingsFile, &error);
  // A failed load ends only this step: values set in the scene stay, and OnStart still runs with
  // them.
  if (!settings) {
    zem::Log::Error("VorbelAttributionStartup: " + error + "; the deployment settings are not used");
    return;
  }
  // The test is for presence, not content: a scene key of "" counts as set and is kept, while an
  // unset one takes the file's value.
  if (!devKey) devKey = settings->attributionDevKey;
  if (!appID) appID = settings->attributionAppId;
}

void Startup::OnStart() {
  sdk::AttributionSdk& attribution = sdk::Attribution::Of(engine());
  attribution.SetIsDebug(isDebug);
  // A key or id that neither the scene nor the file supplied goes to the SDK as an empty string.
  attribution.Initialize(devKey.value_or(""), appID.value_or(""), getConversionData ? listener_.get() : nullptr);
  attribution.Start();
}

// The SDK must not call a listener that is gone.
void Startup::OnDestroy() { sdk::Attribution::Of(engine()).RemoveConversionDataListener(listener_.get()); }

void Startup::onConversionDataSuccess(const std::string& conversionData) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "didReceiveConversionData", conversionData, true);
}

void Startup::onConversionDataFail(const std::string& error) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "didReceiveConversionDataWithError", error, false);
}

void Startup::onAppOpenAttribution(const std::string& attributionData) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "onAppOpenAttribution", attributionData, true);
}

void Startup::onAppOpenAttributionFailure(const std::string& error) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "onAppOpenAttributionFailure", error, false);
}

}  // namespace VorbelSDK
