/*
 * Connects the stored tracking choices, the ad and analytics SDKs, and the privacy screens. Waking
 * loads the settings, prepares the screens and subscribes to the ad SDK; its later notification
 * decides whether the consent form opens. Stored flags and SDK consent are separate states:
 * setters change the first, grant and revoke calls the second, and UpdateTracking copies the first
 * to the second.
 */
#include "services/consent/privacy/vorbel_privacy_manager.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "engine/device/links.hpp"
#include "engine/store/store.hpp"
#include "sdk/ads/ads_sdk.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/consent/privacy/privacy_settings.hpp"
#include "services/consent/privacy/vorbel_privacy_ui.hpp"

namespace VorbelSDK {

namespace sdk = zem::sdk;
using Manager = VorbelPrivacyManager;

namespace {

// Reads the partner list from scene data. An empty list is valid, and a missing "partner" or
// "link" leaves that string empty. Errors carry the zero-based position: a numeric link in the
// second entry gives "[1]: link: expected a string, found number".
bool ReadPolicies(const nlohmann::json& j, std::vector<PartnerPrivacyPolicy>& out, std::string& error) {
  if (!j.is_array()) {
    error = std::string("expected a list of {\"partner\": ..., \"link\": ...}, found ") + j.type_name();
    return false;
  }
  std::vector<PartnerPrivacyPolicy> policies;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const nlohmann::json& item = j[i];
    const std::string at = "[" + std::to_string(i) + "]: ";
    if (!item.is_object()) {
      error = at + "expected {\"partner\": ..., \"link\": ...}, found " + item.type_name();
      return false;
    }
    PartnerPrivacyPolicy p;
    for (auto& [key, value] : item.items()) {
      std::string* field = key == "partner" ? &p.partner : key == "link" ? &p.link : nullptr;
      if (!field) {
        error = at + key + ": unknown key (known: \"partner\", \"link\")";
        return false;
      }
      if (!value.is_string()) {
        error = at + key + ": expected a string, found " + value.type_name();
        return false;
      }
      *field = value.get<std::string>();
    }
    policies.push_back(std::move(p));
  }
  // Entries are gathered in a local list and moved out only here, so a bad entry leaves the
  // component's earlier list untouched.
  out = std::move(policies);
  return true;
}

}  // namespace

void Manager::Describe(zem::data::TypeBuilder<Manager>& t) {
  DescribeBase(t);
  t.Custom("partnerPolicies", "list of {\"partner\": ..., \"link\": ...}",
           [](zem::Component& c, const nlohmann::json& j, zem::data::BindContext&, std::string& error) {
             // The cast relies on this reader being registered for Manager alone.
             return ReadPolicies(j, static_cast<Manager&>(c).partnerPolicies, error);
           })
      .Field("SettingsFile", &Manager::SettingsFile, zem::data::AssetPath)
      .Method("UpdateTracking", &Manager::UpdateTracking)
      .Method("GrantAdvertisingConsent", &Manager::GrantAdvertisingConsent)
      .Method("RevokeAdvertisingConsent", &Manager::RevokeAdvertisingConsent)
      .Method("GrantAnalyticsConsent", &Manager::GrantAnalyticsConsent)
      .Method("RevokeAnalyticsConsent", &Manager::RevokeAnalyticsConsent)
      .Method("OpenVorbelPolicy", &Manager::OpenVorbelPolicy)
      .Method("OpenMailToSupport", &Manager::OpenMailToSupport);
}

void Manager::OnAwake() {
  ApplySettings();
  ui = object().GetComponentInChildren<VorbelPrivacyUI>(true);
  // Without screens the manager keeps working: consent calls and links do not need them, and
  // OnSdkInitialized tests the pointer again.
  if (ui)
    ui->Initialize(partnerPolicies);
  else
    zem::Log::Error(
        "VorbelPrivacyManager: no VorbelPrivacyUI below " + object().Path() + "; the consent form cannot be shown",
        &object());
  // Stays subscribed for the run; once this manager is gone it does nothing.
  zem::Ref<Manager> self = this;
  sdk::Ads::Of(engine()).SdkInitialized().Subscribe([self](const sdk::SdkConfiguration& configuration) {
    if (Manager* m = self.Get()) m->OnSdkInitialized(configuration);
  });
  zem::Log::Info("VorbelPrivacyManager: the consent form is decided once the ad SDK is initialized", &object());
}

// A successful load replaces all three values, so a key absent from the file clears what was
// there. With no file named, or a failed load, they stay as they are.
void Manager::ApplySettings() {
  if (SettingsFile.empty()) return;
  std::string error;
  std::optional<PrivacySettings> settings = LoadPrivacySettings(SettingsFile, &error);
  if (!settings) {
    zem::Log::Error("VorbelPrivacyManager: " + error + "; the privacy policy and support mail are not set");
    return;
  }
  privacyPolicyUrl = settings->privacyPolicyUrl;
  supportMail = settings->supportMail;
  supportMailSubject = settings->supportMailSubject;
}

void Manager::OnSdkInitialized(const sdk::SdkConfiguration& configuration) {
  // Logs the first reason that applies and ends the decision; later conditions are not tested.
  auto skip = [this](const char* why) {
    zem::Log::Info(std::string("VorbelPrivacyManager: no consent form: ") + why, &object());
  };
  if (configuration.consentDialogState != sdk::ConsentDialogState::Applies)
    return skip("the consent dialog does not apply to this player");
  if (sdk::Ads::Of(engine()).HasUserConsent()) return skip("the ad SDK holds the player's consent already");
  // A player with no stored choice reads as allowed and gets the form; once 0 is stored, the form
  // stays closed on later runs.
  if (!GetAdvertisingTracking()) return skip("the player refused advertising tracking");
  if (ui) ui->ShowConsent();
}

bool Manager::GetAdvertisingTracking() const {
  // The default of 1 makes an absent flag count as on, while the comparison makes any stored value
  // other than 1, such as 2, count as off.
  return zem::KeyValueStore::Default().GetInt(advertisingTrackingKey, 1) == 1;
}
bool Manager::GetAnalyticsTracking() const {
  return zem::KeyValueStore::Default().GetInt(analyticsTrackingKey, 1) == 1;
}
void Manager::SetAdvertisingTrackingOn(bool isOn) {
  zem::KeyValueStore::Default().SetInt(advertisingTrackingKey, isOn ? 1 : 0);
}
void Manager::SetAnalyticsTrackingOn(bool isOn) {
  zem::KeyValueStore::Default().SetInt(analyticsTrackingKey, isOn ? 1 : 0);
}

// Reads the flags at the moment of the call, so a new choice must be stored before this runs. With
// advertising 0 and analytics 1 stored, advertising consent is revoked and event submission is
// enabled.
void Manager::UpdateTracking() {
  if (GetAdvertisingTracking()) {
    zem::Log::Info("GRANTING ADVERTISING CONSENT");
    GrantAdvertisingConsent();
  } else {
    zem::Log::Info("REVOKING ADVERTISING CONSENT");
    RevokeAdvertisingConsent();
  }
  if (GetAnalyticsTracking()) {
    zem::Log::Info("GRANTING ANALYTICS CONSENT");
    GrantAnalyticsConsent();
  } else {
    zem::Log::Info("REVOKING ANALYTICS CONSENT");
    RevokeAnalyticsConsent();
  }
}

// Tells the ad SDK without touching the stored flag. If the flag is 0, a later UpdateTracking
// revokes what was granted here.
void Manager::GrantAdvertisingConsent() {
  zem::Log::Info("GRANTING ADVERTISING CONSENT");
  sdk::Ads::Of(engine()).SetHasUserConsent(true);
}
void Manager::RevokeAdvertisingConsent() {
  zem::Log::Info("REVOKING ADVERTISING CONSENT");
  sdk::Ads::Of(engine()).SetHasUserConsent(false);
}
// For analytics, consent means whether events are submitted at all; the stored flag is again left
// alone.
void Manager::GrantAnalyticsConsent() {
  zem::Log::Info("GRANTING ANALYTICS CONSENT");
  sdk::Analytics::Of(engine()).SetEnabledEventSubmission(true);
}
void Manager::RevokeAnalyticsConsent() {
  zem::Log::Info("REVOKING ANALYTICS CONSENT");
  sdk::Analytics::Of(engine()).SetEnabledEventSubmission(false);
}

void Manager::OpenVorbelPolicy() {
  // The address is empty when no settings were loaded or the file leaves the key out, so both
  // cases end in this error line.
  if (privacyPolicyUrl.empty()) {
    zem::Log::Error("VorbelPrivacyManager: no privacy-policy address is set (privacyPolicyUrl of the settings)",
                    &object());
    return;
  }
  zem::Device::OpenURL(engine(), privacyPolicyUrl);
}

void Manager::OpenMailToSupport() {
  if (supportMail.empty()) {
    zem::Log::Error("VorbelPrivacyManager: no support mail address is set (supportMail of the settings)", &object());
    return;
  }
  // Only the address is required. An empty subject still produces a link, ending in "?subject=",
  // and MailToLink does the escaping, so the settings hold plain text.
  zem::Device::OpenURL(engine(), MailToLink(supportMail, supportMailSubject));
}

}  // namespace VorbelSDK
