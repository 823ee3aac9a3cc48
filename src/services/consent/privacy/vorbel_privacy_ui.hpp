#pragma once
// VorbelPrivacyUI: the privacy screens below the privacy manager. Three pages, children of
// this component's object (the screens' object): the consent form (age and agreement
// toggles, a play button that unlocks once both are on), the manage-data page (a switch for
// analytics and one for advertising tracking, a button per partner's privacy policy) and the
// fix-settings page (shown when the settings are closed with a switch off).
//
// Showing a page activates the screens' object and the page; hiding deactivates the pages,
// then the screens' object. The screens store nothing themselves: every choice goes through
// the manager's live instance (a missing manager is one error line and the step is skipped).
//
// The scene wires the buttons: the play button calls OnAcceptTracking, the manage-data page's
// close button OnCloseSettings, the fix-settings page's confirm button OnSetFinalSettings, and
// any settings button ShowPrivacySettings. Main thread only.
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "services/consent/privacy/partner_privacy_policy.hpp"

namespace zem {
class Object;
class Toggle;
class Button;
class Image;
namespace data {
template <class T>
class TypeBuilder;
}
}  // namespace zem

namespace VorbelSDK {

class VorbelPrivacyUI : public zem::Component {
 public:
  ZEM_COMPONENT(VorbelPrivacyUI);
  static void Describe(zem::data::TypeBuilder<VorbelPrivacyUI>& t);

  // --- scene fields (all required but the colours) ---------------------------------------
  zem::Object* consentForm = nullptr;
  zem::Object* manageDataSettings = nullptr;
  zem::Object* fixSettings = nullptr;
  zem::Toggle* analytics = nullptr;
  zem::Toggle* advertising = nullptr;
  // The button (with a Text below it) the partner buttons are copied from; left as it is.
  zem::Button* policyButton = nullptr;
  zem::Toggle* age16 = nullptr;
  zem::Toggle* agree = nullptr;
  zem::Image* playImage = nullptr;
  // The line that asks for both ticks (optional): shown while a box is unticked, gone once
  // both are ticked.
  zem::Object* playHint = nullptr;
  zem::Color playColor{1, 1, 1, 1};
  zem::Color lockedPlayColor{0.5f, 0.5f, 0.5f, 1};
  // The partner buttons have been built.
  bool initialized = false;

  // Builds one button per policy (copies of policyButton under its parent, in order, each
  // labelled "<partner> Privacy Policy" and opening the policy's link). Only the first call
  // builds anything.
  void Initialize(const std::vector<PartnerPrivacyPolicy>& policies);
  // Shows the consent form (a warning line first); pages already open stay open.
  void ShowConsent();
  // Shows the manage-data page alone.
  void ShowPrivacySettings();
  // The play button: with both toggles on, grants both consents and closes the screens;
  // otherwise nothing happens.
  void OnAcceptTracking();
  // The close button of the manage-data page: both switches on grants both consents and
  // closes the screens; a switch off leads to the fix-settings page.
  void OnCloseSettings();
  // The confirm button of the fix-settings page: closes the screens and passes the stored
  // choices to the SDKs.
  void OnSetFinalSettings();

 private:
  void OnStart() override;
  void HideCategories();
  void Hide();
  void UpdatePlayButton(bool);
  void UpdateToggles();
  void OnAnalyticsChanged(bool isOn);
  void OnAdvertisingChanged(bool isOn);
};

}  // namespace VorbelSDK
