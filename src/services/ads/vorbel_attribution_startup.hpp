#pragma once
// VorbelAttributionStartup: the publisher's standalone attribution start-up, for scenes that
// start attribution without the ad manager. A plain scene component. When it starts it sets
// the attribution SDK's debug mode, initializes the SDK with the developer key, the
// application id and itself as the conversion-data listener when getConversionData is set
// (else none), and starts it; it leaves the Android ID and IMEI switches alone. Its listener
// operations hand a tag and the text to the SDK's logging operation, and the success and
// app-open texts to the SDK's parser (the map is not kept). The key and id it leaves out are
// taken from the deployment settings named by SettingsFile (see services/ads/ads_settings.hpp).
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace VorbelSDK {

namespace detail {
template <class Owner>
class ConversionListener;
}

class VorbelAttributionStartup : public zem::Component {
 public:
  ZEM_COMPONENT(VorbelAttributionStartup);
  static void Describe(zem::data::TypeBuilder<VorbelAttributionStartup>& t);
  VorbelAttributionStartup();
  ~VorbelAttributionStartup() override;

  std::optional<std::string> devKey;
  std::optional<std::string> appID;
  bool isDebug = false;
  bool getConversionData = false;
  bool tokenSent = false;  // read by no operation
  std::string SettingsFile;

  void onConversionDataSuccess(const std::string& conversionData);
  void onConversionDataFail(const std::string& error);
  void onAppOpenAttribution(const std::string& attributionData);
  void onAppOpenAttributionFailure(const std::string& error);

 private:
  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;
  std::unique_ptr<detail::ConversionListener<VorbelAttributionStartup>> listener_;
};

}  // namespace VorbelSDK
