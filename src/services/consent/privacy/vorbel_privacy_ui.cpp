/*
 * Drives the consent form, the data settings page and the follow-up page shown when a choice is
 * switched off. The switches write straight to the manager's stored flags, while the SDKs are told
 * only when the player accepts or closes a page. The manager calls Initialize and ShowConsent; the
 * other direction goes through its singleton instance, which may be null and is tested before each
 * use.
 */
#include "services/consent/privacy/vorbel_privacy_ui.hpp"

#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/device/links.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_copy.hpp"
#include "services/consent/privacy/vorbel_privacy_manager.hpp"

namespace VorbelSDK {

using UI = VorbelPrivacyUI;
using zem::data::Required;

void UI::Describe(zem::data::TypeBuilder<UI>& t) {
  t.Field("consentForm", &UI::consentForm, Required)
      .Field("manageDataSettings", &UI::manageDataSettings, Required)
      .Field("fixSettings", &UI::fixSettings, Required)
      .Field("analytics", &UI::analytics, Required)
      .Field("advertising", &UI::advertising, Required)
      .Field("policyButton", &UI::policyButton, Required)
      .Field("age16", &UI::age16, Required)
      .Field("agree", &UI::agree, Required)
      .Field("playImage", &UI::playImage, Required)
      .Field("playHint", &UI::playHint)
      .Field("playColor", &UI::playColor)
      .Field("lockedPlayColor", &UI::lockedPlayColor)
      .Method("ShowConsent", &UI::ShowConsent)
      .Method("ShowPrivacySettings", &UI::ShowPrivacySettings)
      .Method("OnAcceptTracking", &UI::OnAcceptTracking)
      .Method("OnCloseSettings", &UI::OnCloseSettings)
      .Method("OnSetFinalSettings", &UI::OnSetFinalSettings);
}

void UI::OnStart() {
  // Runs before the subscriptions, so putting the stored values into the switches does not call
  // this object's handlers and write them back.
  UpdateToggles();
  analytics->valueChanged.Subscribe<&UI::OnAnalyticsChanged>(this);
  advertising->valueChanged.Subscribe<&UI::OnAdvertisingChanged>(this);
  age16->valueChanged.Subscribe<&UI::UpdatePlayButton>(this);
  agree->valueChanged.Subscribe<&UI::UpdatePlayButton>(this);
  playImage->color = lockedPlayColor;
  if (playHint) playHint->SetActive(!(age16->isOn() && agree->isOn()));
}

void UI::UpdateToggles() {
  VorbelPrivacyManager* manager = VorbelPrivacyManager::Instance();
  if (!manager) return;
  const bool analyticsOn = manager->GetAnalyticsTracking();
  const bool advertisingOn = manager->GetAdvertisingTracking();
  // A switch on a page not shown yet is created later and then takes its initial value, so
  // the stored flag goes there too.
  analytics->initialOn = analyticsOn;
  analytics->SetIsOn(analyticsOn);
  advertising->initialOn = advertisingOn;
  advertising->SetIsOn(advertisingOn);
}

// Stores the choice only; the analytics SDK hears of it when the settings pages are closed.
void UI::OnAnalyticsChanged(bool isOn) {
  if (VorbelPrivacyManager* manager = VorbelPrivacyManager::Instance()) manager->SetAnalyticsTrackingOn(isOn);
}
void UI::OnAdvertisingChanged(bool isOn) {
  if (VorbelPrivacyManager* manager = VorbelPrivacyManager::Instance()) manager->SetAdvertisingTrackingOn(isOn);
}

// Builds the buttons once: later calls return at the first line, even with a different list. A
// missing template button also counts as done, so its error is logged a single time.
void UI::Initialize(const std::vector<PartnerPrivacyPolicy>& policies) {
  if (initialized) return;
  if (!policyButton) {
    zem::Log::Error("VorbelPrivacyUI: no policyButton; no partner buttons are built", objectOrNull());
    initialized = true;
    return;
  }
  zem::Object& button = policyButton->object();
  for (const PartnerPrivacyPolicy& policy : policies) {
    zem::Object& copy = zem::CopyUiObject(button, button.parent());
    // Puts the copy at its parent's origin with no rotation; the quaternion is written with w
    // first.
    copy.transform().SetLocalPose({0, 0, 0}, zem::Quat{1, 0, 0, 0});
    if (auto* b = copy.GetComponent<zem::Button>()) {
      // The link is copied and the engine held by reference, so a click depends neither on the
      // caller's list nor on this object.
      const std::string link = policy.link;
      zem::Engine& engine = this->engine();
      b->onClick.AddListener([&engine, link] { zem::Device::OpenURL(engine, link); });
    }
    if (auto* label = copy.GetComponentInChildren<zem::Text>(true)) label->text = policy.partner + " Privacy Policy";
    // Activates the copy itself, so the template may stay inactive in the scene.
    copy.SetActive(true);
  }
  initialized = true;
}

void UI::ShowConsent() {
  zem::Log::Warning("SHOWING CONSENT PROMPT");
  object().SetActive(true);
  consentForm->SetActive(true);
}

void UI::ShowPrivacySettings() {
  // Closes whichever page was open, so the settings page appears alone.
  HideCategories();
  object().SetActive(true);
  manageDataSettings->SetActive(true);
}

void UI::HideCategories() {
  consentForm->SetActive(false);
  manageDataSettings->SetActive(false);
  fixSettings->SetActive(false);
}

void UI::Hide() {
  HideCategories();
  object().SetActive(false);
}

// Serves both switches, so it ignores the value passed and reads the two states. With age16 on and
// agree off, the image keeps the locked colour and the hint stays visible.
void UI::UpdatePlayButton(bool) {
  const bool both = age16->isOn() && agree->isOn();
  playImage->color = both ? playColor : lockedPlayColor;
  if (playHint) playHint->SetActive(!both);
}

void UI::OnAcceptTracking() {
  // The locked look is only a colour, so a press can still arrive here; this test is what holds it
  // back.
  if (!age16->isOn() || !agree->isOn()) return;
  VorbelPrivacyManager* manager = VorbelPrivacyManager::Instance();
  if (!manager) return;
  manager->GrantAdvertisingConsent();
  manager->GrantAnalyticsConsent();
  Hide();
}

void UI::OnCloseSettings() {
  VorbelPrivacyManager* manager = VorbelPrivacyManager::Instance();
  if (!manager) return;
  // With both choices on, consent is granted and the screens close. With either one off, no SDK is
  // told yet and the fixSettings page opens instead.
  if (manager->GetAnalyticsTracking() && manager->GetAdvertisingTracking()) {
    manager->GrantAdvertisingConsent();
    manager->GrantAnalyticsConsent();
    Hide();
    return;
  }
  HideCategories();
  fixSettings->SetActive(true);
}

// Ends the follow-up page with whatever the flags hold by then, so a choice still switched off is
// now passed on as a revocation.
void UI::OnSetFinalSettings() {
  Hide();
  if (VorbelPrivacyManager* manager = VorbelPrivacyManager::Instance()) manager->UpdateTracking();
}

}  // namespace VorbelSDK
