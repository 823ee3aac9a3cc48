#pragma once
// The ad-mediation SDK seam. AdsSdk is what the ad manager calls; each engine has one
// implementation, chosen by the engine's owner when a session opens (Ads::Use):
//  - DesktopAds, the stand-in (desktop_ads.hpp), whose behaviour a script chooses. The
//    default when nothing was chosen.
//  - NullAds: initializes, never fills, shows nothing.
//
// Everything is main-thread only. Every notification is delivered on the frame thread at the
// start of a frame (the engine's input stage), never inside the call that caused it, so a
// handler may call back into the SDK freely.
//
// Ad units are named by their unit id. Interstitial and rewarded ads are loaded, then shown
// once each; every load request gets its own answer (loaded or load failed). Banners are
// created once per unit and shown or hidden after that.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine_seam.hpp"
#include "engine/core/event.hpp"
#include "engine/core/math.hpp"

namespace zem {
class Engine;
}

namespace zem::sdk {

// What a notification says about the ad it concerns.
struct AdInfo {
  std::string adUnitId;
  std::string format;            // "interstitial", "rewarded", "banner", "mrec"
  std::string networkName;       // the network that served it
  std::string networkPlacement;  // the network's own id of the placement
  std::string placement;         // the placement name given at show time ("" = none)
  std::string creativeId;
  double revenue = 0;            // in US dollars for this impression
  std::string revenuePrecision;  // "exact", "estimated", "publisher_defined" or "undefined"
};

// Why a load or a showing failed.
enum class AdErrorCode : std::int32_t {
  Unspecified = 0,
  NoFill = 1,          // no network had an ad for the request
  AdLoadFailed = 2,    // the networks answered with an error
  NetworkError = 3,    // the request did not get through
  NetworkTimeout = 4,  // no answer in time
  NoNetwork = 5,       // the device is offline
  FullscreenAdAlreadyShowing = 6,
  FullscreenAdNotReady = 7,
  AdDisplayFailed = 8,  // the ad could not be shown
};
// The code's name ("NoFill"); "Unspecified" for a value outside the list.
const char* AdErrorCodeName(AdErrorCode code);
// The code named name, or nullopt.
std::optional<AdErrorCode> AdErrorCodeFromName(const std::string& name);

struct AdError {
  AdErrorCode code = AdErrorCode::Unspecified;
  std::string message;            // short text
  std::string adLoadFailureInfo;  // the longer text of what went wrong, for logs
};

// The reward a rewarded ad says the player earned.
struct AdReward {
  std::string label;
  int amount = 0;
};

// Whether a consent dialog applies to this player, as the SDK learned at initialization.
enum class ConsentDialogState { Unknown, Applies, DoesNotApply };
const char* ConsentDialogStateName(ConsentDialogState state);  // "unknown", "applies", "does_not_apply"
std::optional<ConsentDialogState> ConsentDialogStateFromName(const std::string& name);

// What the initialized notification carries.
struct SdkConfiguration {
  ConsentDialogState consentDialogState = ConsentDialogState::Unknown;
  std::string countryCode;  // two letters, "" when unknown
};

enum class BannerPosition { TopCenter, BottomCenter };

// The notifications of interstitial ads; rewarded ads add the reward.
struct FullscreenAdEvents {
  Event<const std::string&, const AdInfo&> loaded;
  Event<const std::string&, const AdError&> loadFailed;
  Event<const std::string&, const AdInfo&> displayed;
  Event<const std::string&, const AdError&, const AdInfo&> displayFailed;
  Event<const std::string&, const AdInfo&> clicked;
  Event<const std::string&, const AdInfo&> hidden;  // the player closed it
  Event<const std::string&, const AdInfo&> revenuePaid;
};
struct RewardedAdEvents : FullscreenAdEvents {
  Event<const std::string&, const AdReward&, const AdInfo&> receivedReward;
};
// Banners and medium rectangles.
struct ViewAdEvents {
  Event<const std::string&, const AdInfo&> loaded;
  Event<const std::string&, const AdError&> loadFailed;
  Event<const std::string&, const AdInfo&> clicked;
  Event<const std::string&, const AdInfo&> revenuePaid;
};

// Given its engine by the seam (Use): engine() is where its callbacks and widgets go.
class AdsSdk : public EngineBound {
 public:
  virtual ~AdsSdk() = default;

  // --- start-up -----------------------------------------------------------------------
  // The application's SDK key; give it before Initialize.
  virtual void SetSdkKey(const std::string& key) = 0;
  // Starts the SDK; SdkInitialized follows once it is up. A call while it is up reports
  // it initialized again; a call while it is starting does nothing more.
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  virtual Event<const SdkConfiguration&>& SdkInitialized() = 0;
  // The configuration of the initialized notification; nullopt before it.
  virtual std::optional<SdkConfiguration> Configuration() const = 0;
  // The player's consent to personalised ads, as the consent flow sets it (false until set).
  virtual bool HasUserConsent() const = 0;
  virtual void SetHasUserConsent(bool consent) = 0;
  // The SDK's integration check for developers.
  virtual void ShowMediationDebugger() = 0;

  // --- interstitial ads ---------------------------------------------------------------
  virtual FullscreenAdEvents& InterstitialEvents() = 0;
  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  // Shows the loaded ad (displayed, then hidden when closed), or reports display failed.
  virtual void ShowInterstitial(const std::string& adUnitId, const std::optional<std::string>& placement,
                                const std::optional<std::string>& customData) = 0;

  // --- rewarded ads -------------------------------------------------------------------
  virtual RewardedAdEvents& RewardedEvents() = 0;
  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  virtual void ShowRewardedAd(const std::string& adUnitId, const std::optional<std::string>& placement,
                              const std::optional<std::string>& customData) = 0;

  // --- banners and medium rectangles --------------------------------------------------
  virtual ViewAdEvents& BannerEvents() = 0;
  virtual ViewAdEvents& MRecEvents() = 0;
  // Creates the banner of a unit (hidden) and starts loading it.
  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, Color color) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;

  // Called by the engine once per frame, at its start, on the main thread.
  virtual void Tick() {}
};

// Initializes at once (the notification at the next frame start), fills nothing: every load
// fails with NoFill, nothing is ever ready, showing reports display failed.
class NullAds : public AdsSdk {
 public:
  void SetSdkKey(const std::string&) override {}
  void Initialize() override;
  bool IsInitialized() const override { return initialized_; }
  Event<const SdkConfiguration&>& SdkInitialized() override { return initializedEvent_; }
  std::optional<SdkConfiguration> Configuration() const override;
  bool HasUserConsent() const override { return consent_; }
  void SetHasUserConsent(bool consent) override { consent_ = consent; }
  void ShowMediationDebugger() override {}
  FullscreenAdEvents& InterstitialEvents() override { return interstitial_; }
  void LoadInterstitial(const std::string& adUnitId) override;
  bool IsInterstitialReady(const std::string&) const override { return false; }
  void ShowInterstitial(const std::string& adUnitId, const std::optional<std::string>&,
                        const std::optional<std::string>&) override;
  RewardedAdEvents& RewardedEvents() override { return rewarded_; }
  void LoadRewardedAd(const std::string& adUnitId) override;
  bool IsRewardedAdReady(const std::string&) const override { return false; }
  void ShowRewardedAd(const std::string& adUnitId, const std::optional<std::string>&,
                      const std::optional<std::string>&) override;
  ViewAdEvents& BannerEvents() override { return banner_; }
  ViewAdEvents& MRecEvents() override { return mrec_; }
  void CreateBanner(const std::string& adUnitId, BannerPosition) override;
  void SetBannerBackgroundColor(const std::string&, Color) override {}
  void ShowBanner(const std::string&) override {}
  void HideBanner(const std::string&) override {}
  void Tick() override;

 private:
  std::vector<std::function<void()>> pending_;
  bool initialized_ = false;
  bool consent_ = false;
  Event<const SdkConfiguration&> initializedEvent_;
  FullscreenAdEvents interstitial_;
  RewardedAdEvents rewarded_;
  ViewAdEvents banner_, mrec_;
};

namespace Ads {
// The engine's implementation: NullAds until the session (or a test) chooses one with Use.
AdsSdk& Of(Engine& engine);
// Chooses the engine's implementation (replacing the previous one; nullptr = NullAds); from
// then on it is ticked once a frame.
AdsSdk& Use(Engine& engine, std::unique_ptr<AdsSdk> sdk);
}  // namespace Ads

}  // namespace zem::sdk
