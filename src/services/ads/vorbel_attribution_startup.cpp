#include "services/ads/vorbel_attribution_startup.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "sdk/attribution/attribution_sdk.hpp"
#include "services/ads/ads_settings.hpp"

namespace VorbelSDK {

namespace sdk = zem::sdk;
using Startup = VorbelAttributionStartup;

namespace detail {
class StartupListener : public sdk::ConversionDataListener {
 public:
  explicit StartupListener(Startup& owner) : owner_(owner) {}
  void onConversionDataSuccess(const std::string& d) override { owner_.onConversionDataSuccess(d); }
  void onConversionDataFail(const std::string& e) override { owner_.onConversionDataFail(e); }
  void onAppOpenAttribution(const std::string& d) override { owner_.onAppOpenAttribution(d); }
  void onAppOpenAttributionFailure(const std::string& e) override { owner_.onAppOpenAttributionFailure(e); }

 private:
  Startup& owner_;
};
}  // namespace detail

void Startup::Describe(zem::data::TypeBuilder<Startup>& t) {
  t.Field("devKey", &Startup::devKey);
  t.Field("appID", &Startup::appID);
  t.Field("isDebug", &Startup::isDebug)
      .Field("getConversionData", &Startup::getConversionData)
      .Field("tokenSent", &Startup::tokenSent)
      .Field("SettingsFile", &Startup::SettingsFile, zem::data::AssetPath);
}

Startup::VorbelAttributionStartup() : listener_(std::make_unique<detail::StartupListener>(*this)) {}
Startup::~VorbelAttributionStartup() = default;

void Startup::OnCreate() {
  if (SettingsFile.empty()) return;
  std::string error;
  std::optional<AdsSettings> settings = LoadAdsSettings(SettingsFile, &error);
  if (!settings) {
    zem::Log::Error("VorbelAttributionStartup: " + error + "; the deployment settings are not used");
    return;
  }
  if (!devKey) devKey = settings->attributionDevKey;
  if (!appID) appID = settings->attributionAppId;
}

void Startup::OnStart() {
  sdk::AttributionSdk& attribution = sdk::Attribution::Of(engine());
  attribution.SetIsDebug(isDebug);
  attribution.Initialize(devKey.value_or(""), appID.value_or(""), getConversionData ? listener_.get() : nullptr);
  attribution.Start();
}

// The SDK must not call a listener that is gone.
void Startup::OnDestroy() { sdk::Attribution::Of(engine()).RemoveConversionDataListener(listener_.get()); }

void Startup::onConversionDataSuccess(const std::string& conversionData) {
  sdk::AttributionSdk& attribution = sdk::Attribution::Of(engine());
  attribution.Log("didReceiveConversionData", conversionData);
  (void)attribution.ParseConversionData(conversionData);
}

void Startup::onConversionDataFail(const std::string& error) {
  sdk::Attribution::Of(engine()).Log("didReceiveConversionDataWithError", error);
}

void Startup::onAppOpenAttribution(const std::string& attributionData) {
  sdk::AttributionSdk& attribution = sdk::Attribution::Of(engine());
  attribution.Log("onAppOpenAttribution", attributionData);
  (void)attribution.ParseConversionData(attributionData);
}

void Startup::onAppOpenAttributionFailure(const std::string& error) {
  sdk::Attribution::Of(engine()).Log("onAppOpenAttributionFailure", error);
}

}  // namespace VorbelSDK
