#pragma once
// VorbelPrivacyManager: the player's two tracking choices and the consent passed to the SDKs.
//
// The choices are stored flags: "AdvertisingTracking" and "AnalyticsTracking", 1 = allowed,
// 0 = refused, absent = allowed; a flag counts as on only when it is exactly 1. Storing a
// choice (SetAdvertisingTrackingOn, SetAnalyticsTrackingOn) does not reach any SDK; the SDKs
// are told only by the four consent operations (ad SDK user consent true or false, analytics
// event submission on or off), each writing its line to the engine log first. Nothing is
// passed on at start-up: the SDKs keep what they were told in earlier runs.
//
// Start-up (OnAwake, a service singleton): reads the deployment settings the scene names
// (SettingsFile, see privacy_settings.hpp), finds the privacy screens among the children of
// its object (inactive ones too), has them build one button per partner, and subscribes to
// the ad SDK's initialized notification. When that arrives, the consent form is shown when
// the dialog applies to the player, the ad SDK holds no user consent, and advertising
// tracking is on, tested in that order; otherwise nothing happens.
//
// OpenVorbelPolicy and OpenMailToSupport open the settings' privacy policy and a new mail to
// support (engine/device/links.hpp decides which links may be opened). Main thread only.
#include <string>
#include <vector>

#include "services/consent/privacy/partner_privacy_policy.hpp"
#include "services/core/shipped_records.hpp"
#include "services/core/singleton.hpp"

namespace zem::sdk {
struct SdkConfiguration;
}

namespace VorbelSDK {

class VorbelPrivacyUI;

class VorbelPrivacyManager : public Singleton<VorbelPrivacyManager> {
 public:
  ZEM_COMPONENT(VorbelPrivacyManager);
  static void Describe(zem::data::TypeBuilder<VorbelPrivacyManager>& t);

  static constexpr const char* advertisingTrackingKey = ConsentKeys::AdvertisingTracking;
  static constexpr const char* analyticsTrackingKey = ConsentKeys::AnalyticsTracking;

  // Scene: the partners, in the order their buttons appear.
  std::vector<PartnerPrivacyPolicy> partnerPolicies;
  // The privacy screens, found at creation; nullptr when the object has none below it.
  VorbelPrivacyUI* ui = nullptr;
  // Scene: the deployment settings file (relative to the scene file); "" = none.
  std::string SettingsFile;

  // The stored flags (absent = on; only 1 is on).
  bool GetAdvertisingTracking() const;
  bool GetAnalyticsTracking() const;
  // Store 1 or 0; no SDK is told.
  void SetAdvertisingTrackingOn(bool isOn);
  void SetAnalyticsTrackingOn(bool isOn);
  // Passes both stored flags to the SDKs: grants or revokes advertising consent, then
  // analytics consent, each decision logged here and again by the operation.
  void UpdateTracking();
  void GrantAdvertisingConsent();
  void RevokeAdvertisingConsent();
  void GrantAnalyticsConsent();
  void RevokeAnalyticsConsent();
  // Open the publisher's privacy policy / a new mail to support (false with an error line
  // when the setting is missing or the link is refused).
  void OpenVorbelPolicy();
  void OpenMailToSupport();

  // From the deployment settings.
  std::string privacyPolicyUrl;
  std::string supportMail;
  std::string supportMailSubject;

 protected:
  void OnAwake() override;

 private:
  void OnSdkInitialized(const zem::sdk::SdkConfiguration& configuration);
  void ApplySettings();
};

}  // namespace VorbelSDK
