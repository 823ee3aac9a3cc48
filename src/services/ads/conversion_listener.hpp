#pragma once
// The attribution SDK's conversion notifications as the ad manager and the attribution start-up
// both take them: a listener that forwards each notification to its owner's handler of the same
// name, and the one thing those handlers do.
#include <string>

#include "sdk/attribution/attribution_sdk.hpp"

namespace VorbelSDK::detail {

// Owner has onConversionDataSuccess, onConversionDataFail, onAppOpenAttribution and
// onAppOpenAttributionFailure, each taking the notification's text. The owner must outlive
// the listener's registration with the SDK (it removes it when it goes).
template <class Owner>
class ConversionListener final : public zem::sdk::ConversionDataListener {
 public:
  explicit ConversionListener(Owner& owner) : owner_(owner) {}
  void onConversionDataSuccess(const std::string& data) override { owner_.onConversionDataSuccess(data); }
  void onConversionDataFail(const std::string& error) override { owner_.onConversionDataFail(error); }
  void onAppOpenAttribution(const std::string& data) override { owner_.onAppOpenAttribution(data); }
  void onAppOpenAttributionFailure(const std::string& error) override { owner_.onAppOpenAttributionFailure(error); }

 private:
  Owner& owner_;
};

// What a handler does: the SDK logs the notification under event ("didReceiveConversionData",
// "didReceiveConversionDataWithError", "onAppOpenAttribution", "onAppOpenAttributionFailure");
// data that arrived (parse) is read as the SDK reads it, which logs what it cannot read.
inline void TakeConversionNotification(zem::sdk::AttributionSdk& attribution, const char* event,
                                       const std::string& text, bool parse) {
  attribution.Log(event, text);
  if (parse) (void)attribution.ParseConversionData(text);
}

}  // namespace VorbelSDK::detail
