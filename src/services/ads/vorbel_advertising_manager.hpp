#pragma once
// VorbelAdvertisingManager: the publisher service through which the game shows ads.
//
// Start-up. A service singleton. At creation it reads the deployment settings the scene names
// (SettingsFile: the SDK key, unit ids, attribution key and id; the stand-ins' scripts there are
// read by the session that builds the stand-ins; the
// unit, app-id and attribution fields the scene leaves out are taken from there, as if the
// scene had set them). Its start notification fills the rewards, subscribes to the ad SDK's
// initialized notification, gives the SDK its key and initializes it. Once the SDK reports
// itself initialized it starts attribution, routes every revenue notification to
// SendILRDToVorbelDB, starts rewarded videos, starts interstitials and banners when
// initializeByDefault is set (else the A/B test calls InitializeAds), opens the mediation
// debugger when asked, and lets the analytics SDK listen to ad impressions.
//
// Interstitials. One is kept loaded: it is reloaded after every showing, and a failed load is
// retried after 2^min(6, n) seconds of scaled game time (n = failures since the last success:
// 2, 4, 8, 16, 32, then 64 s; an information line names the failure and the delay).
// ShowInterstitialAd shows it; InterstitialAdFinished follows when the player closes it or it
// fails to show, and at once when nothing is loaded (with an error line), so a waiting caller
// goes on. Before interstitials were started it does nothing.
//
// Rewarded videos. Loaded and retried the same way. ShowRewardedVideoAd(type) shows one when
// it is ready and flags type; when the SDK reports the reward, RewardedVideoAdReward is raised
// with the first flagged type in the order ExtraCoins, ShopCoins, CustomizationDiscount,
// SkipLevel, Other (ExtraCoins when none is flagged) and that flag is cleared. With nobody
// listening the reward is lost with an error line.
//
// Banners: created once at the bottom centre in opaque white and shown; ShowBannerAd and
// HideBannerAd pass the unit on unchecked.
//
// Revenue: every revenue notification (interstitial, rewarded, banner, medium rectangle)
// becomes one impression-level revenue record (AdRevenueRecord, services/core/
// shipped_records.hpp: the fields the collector's table has) in the store's outbox (kind
// "ilrd"); a sender delivers it when a collector is configured, and with none nothing leaves
// the device.
//
// Calling InitializeAds twice subscribes the interstitial handlers twice: every interstitial
// notification is then handled twice (two finished events), as the publisher's A/B value
// "adsoskin" does. Loads never pile up for it: at most one load or retry per ad kind is
// under way, and a load asked for meanwhile joins it (one failure, one retry). The manager writes plain engine log
// lines. Its static events and fields belong to the current engine. Main thread only: the SDKs deliver their
// notifications on the frame thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/engine_static.hpp"
#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"
#include "services/core/singleton.hpp"

namespace zem::sdk {
struct AdInfo;
struct AdError;
struct AdReward;
struct SdkConfiguration;
class ConversionDataListener;
}  // namespace zem::sdk

namespace VorbelSDK {

namespace detail {
// A value that starts at Initial::value in every engine (for StaticValue). The value comes in
// a type rather than as a template argument of its own, which compilers without floating-point
// template arguments accept.
template <class Initial>
struct Starting {
  using Type = std::remove_cv_t<decltype(Initial::value)>;
  Type value = Initial::value;
  Starting() = default;
  Starting(Type v) : value(v) {}
  operator Type() const { return value; }
};
// The pacing interval before remote configuration sets one, in seconds.
struct DefaultMinTimeBetweenInterstitialAds {
  static constexpr float value = 30.0f;
};
// The conversion-data listener the attribution SDK is given: it hands each call to the
// manager's operation of the same name (kept apart so that the SDK header stays out of this
// one).
template <class Owner>
class ConversionListener;
struct TimeSinceLastInterstitialAdTag;
struct MinTimeBetweenInterstitialAdsTag;
}  // namespace detail

// Which ad kinds have been started. Each flag is set by its kind's start-up, never cleared.
struct AdsInitialized {
  bool Banner = false;
  bool Interstitial = false;
  bool Rewarded = false;
};

class VorbelAdvertisingManager : public Singleton<VorbelAdvertisingManager> {
 public:
  ZEM_COMPONENT(VorbelAdvertisingManager);
  static void Describe(zem::data::TypeBuilder<VorbelAdvertisingManager>& t);
  VorbelAdvertisingManager();
  ~VorbelAdvertisingManager() override;

  // The kind of reward a rewarded video is shown for.
  enum class RewardedVideoAdType : std::int32_t {
    ExtraCoins = 0,
    CustomizationDiscount = 1,
    SkipLevel = 2,
    ShopCoins = 3,
    Other = 4,
  };
  // "ExtraCoins", ...; "" for a value outside the list.
  static const char* RewardedVideoAdTypeName(RewardedVideoAdType type);

  using InterstitialEventFinishedDelegate = std::function<void()>;
  using RewardedVideoEventFinishedDelegate = std::function<void()>;
  using RewardVideoAdEventRewardDelegate = std::function<void(RewardedVideoAdType)>;
  using RewardedVideoEventLoadedDelegate = std::function<void()>;

  // The engine-owned lists behind the static events.
  struct Events {
    zem::Event<> interstitialFinished;
    zem::Event<> rewardedFinished;
    zem::Event<RewardedVideoAdType> reward;
    zem::Event<> rewardedLoaded;
  };
  static inline zem::StaticEvent<Events, &Events::interstitialFinished> InterstitialAdFinished;
  static inline zem::StaticEvent<Events, &Events::rewardedFinished> RewardedVideoAdFinished;
  static inline zem::StaticEvent<Events, &Events::reward> RewardedVideoAdReward;
  static inline zem::StaticEvent<Events, &Events::rewardedLoaded> RewardedVideoLoaded;

  // The pacing clock: seconds of unscaled fixed steps since the last interstitial closed, and
  // the interval after which ShouldShowInterstitialAd turns true. ShowInterstitialAd does not
  // consult it.
  static inline zem::StaticValue<float, detail::TimeSinceLastInterstitialAdTag> timeSinceLastInterstitialAd;
  static inline zem::StaticValue<detail::Starting<detail::DefaultMinTimeBetweenInterstitialAds>,
                                 detail::MinTimeBetweenInterstitialAdsTag>
      minTimeBetweenInterstitialAds;

  // Remote configuration keys declared for the pacing interval and the banner switch; not
  // read.
  static constexpr const char* MinTimeBetweenInterstitialAdsABTestKey = "minAdsTime";
  static constexpr const char* BannerAdsABTestKey = "Banner_Ads";

  // --- scene fields (absent until the scene or the settings give them) -----------------
  std::optional<std::string> RewardedVideoAdUnitAndroid;
  std::optional<std::string> InterstitialAdUnitAndroid;
  std::optional<std::string> BannerAdUnitAndroid;
  std::optional<std::string> AdMobAndroidAppID;  // read by no operation
  std::optional<std::string> RewardedVideoAdUnitIOS, InterstitialAdUnitIOS, BannerAdUnitIOS, AdMobIosAppID;
  bool initializeByDefault = false;
  // "Based on Vorbel's recommendations, we may or may not want to show banner ads in the game"
  bool ShouldShowBannerAds = true;
  // "When you're first testing your implementation, set the debugger to true to show you
  // whether everything is properly integrated."
  bool ShouldShowDebugger = false;
  std::optional<std::string> devKey;  // the attribution SDK's developer key (DevKeyAttribute)
  std::optional<std::string> appID;
  bool isDebug = false;
  bool getConversionData = false;
  // The deployment settings file (relative to the scene file); "" = none.
  std::string SettingsFile;

  // --- operations -----------------------------------------------------------------------
  // Starts interstitials and, when ShouldShowBannerAds, banners. Nothing guards a second call.
  void InitializeAds();
  void ShowInterstitialAd();
  // Subscribes the rewarded handlers and loads the first rewarded video.
  void InitializeRewardedAds();
  // The SDK is initialized, rewarded videos were started, and one is ready.
  bool IsRewardedVideoAdReady();
  void ShowRewardedVideoAd() { ShowRewardedVideoAd(RewardedVideoAdType::Other); }
  void ShowRewardedVideoAd(RewardedVideoAdType type);
  // Creates the banner at the bottom centre, white, and shows it.
  void InitializeBannerAds();
  void ShowBannerAd();
  void HideBannerAd();

  // All false before the start notification.
  const AdsInitialized& InitializedAds() const { return initializedAds; }
  bool ShouldShowInterstitialAd() const { return _shouldShowInterstitialAd; }

  // --- the attribution SDK's conversion-data listener ------------------------------------
  void onConversionDataSuccess(const std::string& conversionData);
  void onConversionDataFail(const std::string& error);
  void onAppOpenAttribution(const std::string& attributionData);
  void onAppOpenAttributionFailure(const std::string& error);

 protected:
  void OnAwake() override;

 private:
  // At most one load per ad kind is under way: asked of the SDK and not yet answered
  // (`asked`), or a retry waiting for its delay (`retrying`). A load asked for meanwhile
  // (the second handler of a doubled notification, a close while a retry waits) joins it.
  struct LoadState {
    bool asked = false;
    bool retrying = false;
    bool Busy() const { return asked || retrying; }
  };

  void OnStart() override;
  void OnPhysicsStep() override;
  void OnDestroy() override;

  void ApplySettings();
  void OnSdkInitialized();
  void SetupAttribution();
  void InitializeInterstitialAds();
  void LoadInterstitial();
  void LoadRewardedAd();
  void SetupInitialRewards();
  zem::Routine LoadLater(float seconds, LoadState& state, void (VorbelAdvertisingManager::*load)());
  void UnsubscribeAll();

  void OnInterstitialLoadedEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const zem::sdk::AdError& error);
  void OnInterstitialDisplayedEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnInterstitialClickedEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnInterstitialHiddenEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnInterstitialDisplayFailedEvent(const std::string& adUnitId, const zem::sdk::AdError& error,
                                        const zem::sdk::AdInfo& adInfo);

  void OnRewardedAdLoadedEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const zem::sdk::AdError& error);
  void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnRewardedAdClickedEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnRewardedAdHiddenEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void OnRewardedAdDisplayFailedEvent(const std::string& adUnitId, const zem::sdk::AdError& error,
                                      const zem::sdk::AdInfo& adInfo);
  void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const zem::sdk::AdReward& reward,
                                       const zem::sdk::AdInfo& adInfo);

  void OnAdRevenuePaidEvent(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);
  void SendILRDToVorbelDB(const std::string& adUnitId, const zem::sdk::AdInfo& adInfo);

  std::optional<std::string> interstitialAdUnit;
  std::optional<std::string> rewardedVideoAdUnit;
  std::optional<std::string> bannerAdUnit;
  // Pending rewards, in entry order (never added to or removed from after the start).
  std::vector<std::pair<RewardedVideoAdType, bool>> rewards;
  bool _shouldShowInterstitialAd = false;
  std::int32_t interstitialAdsRetryAttempt = 0;
  std::int32_t rewardedVideoAdsRetryAttempt = 0;
  AdsInitialized initializedAds;
  LoadState interstitialLoad_, rewardedLoad_;

  // From the deployment settings.
  std::string sdkKey_;
  std::string applicationIdentifier_;
  std::unique_ptr<detail::ConversionListener<VorbelAdvertisingManager>> listener_;
};

}  // namespace VorbelSDK
