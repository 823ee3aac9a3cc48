#pragma once
// DesktopAds: the ad SDK stand-in of the desktop game and the tests. It asks no network for
// anything: test ads "load" and "show" locally, and a script (AdScript) chooses what happens,
// so tests and demos decide: fill or fail per load request, the latency, the consent state of
// the initialized notification, a reward or none per rewarded showing, display failures and
// the revenue of each impression.
//
// Times are real seconds on the engine's unscaled clock (the game may stop scaled time while
// an ad covers it). Every notification goes out at the start of a frame (see ads_sdk.hpp):
// an answer with no latency arrives at the next frame, never inside the request.
//
// What it shows: a shown interstitial or rewarded ad is a full-screen test ad, a canvas of
// engine UI widgets the stand-in puts in the scene (a dark backdrop that takes every press, a
// card saying "TEST AD" with the format, unit and network, and a countdown in the top left
// corner). The countdown is the length of the "video": when it ends a rewarded ad earns its
// scripted reward and a round close button appears in the top right corner; before that
// there is none to press. In a window
// (SetWindowed) the ad stays until the player presses that button; headless (the start) it
// closes itself headlessCloseSeconds after it was shown, as if the player had closed it. A
// banner is a strip across the bottom (or top) of the screen, bannerHeight canvas units tall,
// in its background colour, shown once it has loaded and while it is not hidden; pressing it
// reports a click. These objects survive scene loads and are destroyed when they go away.
//
// Revenue: each impression with a scripted revenue above 0 raises revenue paid (a full-screen
// ad when it is displayed, a banner each time it becomes visible) and reports the impression
// to the analytics SDK (which records it while it listens). Impressions without revenue are
// not reported as paid.
//
// Consent: the player's consent (SetHasUserConsent) is kept in the engine's store under
// kUserConsentKey, so it holds in later runs as a real SDK's does; absent reads as no consent.
// With no store open it is kept in memory.
//
// What it does not do: no network requests, no real creatives or video, no frequency caps,
// no banner refresh, medium rectangles are never shown (their notifications exist, unused).
// The SDK key is kept but never checked beyond its length, and never logged.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/ads/ads_sdk.hpp"

namespace zem {
class Object;
class Button;
}  // namespace zem

namespace zem::sdk {

// The answer to one load request.
struct AdLoadOutcome {
  bool fill = true;
  std::optional<float> seconds;  // latency; nullopt: the script's loadSeconds
  AdErrorCode error = AdErrorCode::NoFill;
  std::string failureInfo = "the test network had no ad for this request";
};

// What one show request does.
struct AdDisplayOutcome {
  bool show = true;
  AdErrorCode error = AdErrorCode::AdDisplayFailed;
  std::string failureInfo = "the test ad could not be shown";
};

struct AdFormatScript {
  // One entry per request, in order; after the last one the last one repeats. Empty: every
  // load fills, every showing shows.
  std::vector<AdLoadOutcome> loads;
  std::vector<AdDisplayOutcome> displays;
  double revenue = 0;  // US dollars per impression; 0: impressions are not reported as paid
  std::string revenuePrecision = "exact";
};

struct AdScript {
  float initializeSeconds = 0.5f;  // from Initialize to the initialized notification
  ConsentDialogState consentDialogState = ConsentDialogState::DoesNotApply;
  std::string countryCode = "US";
  float loadSeconds = 0.5f;  // latency of a load whose entry names none
  AdFormatScript interstitial, rewarded, banner;
  // The reward of each rewarded showing (nullopt: none), in order, the last one repeating;
  // an empty list: no showing earns anything.
  std::vector<std::optional<AdReward>> rewards{AdReward{"coins", 10}};
  float countdownSeconds = 5;      // length of a test ad
  float headlessCloseSeconds = 5;  // headless: a shown ad closes itself after this long
  float bannerHeight = 120;        // canvas units (the canvas is 1920 units tall)
  std::string networkName = "Zem Test Network";

  // Reads the JSON form (every key optional; the defaults above):
  //   { "initializeSeconds": 0.5, "consentDialogState": "applies" | "does_not_apply" | "unknown",
  //     "countryCode": "DE", "loadSeconds": 0.5,
  //     "interstitial": { "loads": ["fill", "fail", {"fill": false, "seconds": 2, "error": "NoFill",
  //                                                  "info": "text"}],
  //                       "displays": ["show", "fail", {"show": false, "error": "AdDisplayFailed",
  //                                                     "info": "text"}],
  //                       "revenue": 0.012, "revenuePrecision": "exact" },
  //     "rewarded": { ... }, "banner": { "loads": [...], "revenue": 0 },
  //     "reward": {"label": "coins", "amount": 10} | null | [ {...}, null, ... ],
  //     "countdownSeconds": 5, "headlessCloseSeconds": 5, "bannerHeight": 120,
  //     "networkName": "Zem Test Network" }
  // An unknown key, a wrong type or a negative time is an error naming the key; nullopt
  // then, with *error set.
  static std::optional<AdScript> FromJson(const std::string& text, std::string* error);
};

class DesktopAds : public AdsSdk {
 public:
  static constexpr const char* kUserConsentKey = "sdk.ads.user_consent";

  DesktopAds();
  ~DesktopAds() override;

  void SetSdkKey(const std::string& key) override;
  void Initialize() override;
  bool IsInitialized() const override;
  Event<const SdkConfiguration&>& SdkInitialized() override;
  std::optional<SdkConfiguration> Configuration() const override;
  bool HasUserConsent() const override;
  void SetHasUserConsent(bool consent) override;
  void ShowMediationDebugger() override;

  FullscreenAdEvents& InterstitialEvents() override;
  void LoadInterstitial(const std::string& adUnitId) override;
  bool IsInterstitialReady(const std::string& adUnitId) const override;
  void ShowInterstitial(const std::string& adUnitId, const std::optional<std::string>& placement,
                        const std::optional<std::string>& customData) override;

  RewardedAdEvents& RewardedEvents() override;
  void LoadRewardedAd(const std::string& adUnitId) override;
  bool IsRewardedAdReady(const std::string& adUnitId) const override;
  void ShowRewardedAd(const std::string& adUnitId, const std::optional<std::string>& placement,
                      const std::optional<std::string>& customData) override;

  ViewAdEvents& BannerEvents() override;
  ViewAdEvents& MRecEvents() override;
  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& adUnitId, Color color) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;

  void Tick() override;

  // The script; later requests follow the new one (the counts of answered requests stay).
  void SetScript(AdScript script);
  const AdScript& script() const;
  // Window: a shown ad waits for the player's close. Headless (the start): it closes itself.
  void SetWindowed(bool windowed);
  bool windowed() const;

  // Tests and demos: what was asked, in order.
  struct Request {
    enum class Kind {
      SetSdkKey,
      Initialize,
      LoadInterstitial,
      ShowInterstitial,
      LoadRewarded,
      ShowRewarded,
      CreateBanner,
      SetBannerBackgroundColor,
      ShowBanner,
      HideBanner,
      ShowMediationDebugger,
    } kind;
    std::string adUnitId;
    double gameTime = 0;                                     // the engine's scaled clock when asked
    double realTime = 0;                                     // its unscaled clock
    Color color{0, 0, 0, 0};                                 // SetBannerBackgroundColor
    BannerPosition position = BannerPosition::BottomCenter;  // CreateBanner
  };
  std::vector<Request> Requests() const;
  // The requests of one kind.
  std::vector<Request> Requests(Request::Kind kind) const;

  // The full-screen ad on screen, or nullopt.
  std::optional<AdInfo> Showing() const;
  // Closes the ad on screen as the player would; before its countdown has ended a rewarded
  // ad earns nothing. Nothing on screen: nothing happens.
  void CloseAd();
  // The objects drawn: the full-screen ad while one is shown, and the banner strip of a unit
  // (its canvas object, inactive while hidden or not loaded); nullptr when there is none.
  Object* FullscreenAdObject() const;
  // The full-screen ad's close button (shown and interactable once its countdown has ended),
  // or nullptr.
  Button* FullscreenAdCloseButton() const;
  Object* BannerObject(const std::string& adUnitId) const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

namespace Ads {
// The engine's desktop stand-in, or nullptr when another implementation was chosen (the
// app's debug keys and tests read the one the session chose).
DesktopAds* StandIn(const Engine& engine);
// Installs a new desktop stand-in as the engine's implementation (Use) and returns it: tests
// drive the stand-in they install.
DesktopAds& UseStandIn(Engine& engine);
}  // namespace Ads

}  // namespace zem::sdk
