/*
 * Keeps an interstitial and a rewarded video on hand, shows them and a banner on request, and
 * stores a record for ad revenue. ApplySettings has to run before OnStart, which hands the SDK its
 * key; the rest of the start-up waits for the SDK's initialized notification. From then on the SDK
 * drives the code through handlers bound to this object: a load request sets asked, the answer
 * clears it, and a failure hands over to a LoadLater routine, marked by retrying. The show methods
 * rely on the initializedAds flags and on the unit names the load methods copied. UnsubscribeAll
 * undoes the bindings at the end.
 */
#include "services/ads/vorbel_advertising_manager.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "sdk/ads/ads_sdk.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "sdk/attribution/attribution_sdk.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "services/ads/ads_settings.hpp"
#include "services/ads/conversion_listener.hpp"
#include "services/core/shipped_records.hpp"

namespace VorbelSDK {

namespace sdk = zem::sdk;
using Manager = VorbelAdvertisingManager;
using Type = Manager::RewardedVideoAdType;

namespace {

// Revenue records waiting for a collector: at most this many, none older than this.
constexpr std::size_t kKeptRevenueRecords = 500;
// 30 days of 86400 s, 2592000 s in all; the age is measured against the current time handed to
// Trim.
constexpr double kKeptRevenueSeconds = 30.0 * 86400;

// Removes every subscription of owner's handler: a handler subscribed twice (InitializeAds
// called twice) is bound twice, and none may outlive the manager.
template <auto Method, class E, class T>
void RemoveAll(E& event, T* owner) {
  // The count before and after shows whether a binding went. If each call takes one off, two
  // bindings need three passes: 2 to 1, 1 to 0, then 0 to 0 ends the loop. A handler that was
  // never bound ends it on the first pass.
  for (;;) {
    const std::size_t before = event.Count();
    event.template Unsubscribe<Method>(owner);
    if (event.Count() == before) return;
  }
}

// The back-off after the n-th failure in a row: 2^min(6, n) seconds.
float RetryDelay(std::int32_t failures) { return std::ldexp(1.0f, std::clamp(failures, 0, 6)); }

// "Interstitial ad failed to load (NoFill), 3 in a row; loading again in 8 s"
std::string RetryLine(const char* kind, const sdk::AdError& error, std::int32_t failures, float delay) {
  // The delay is a power of two between 1 and 64, so the cast to int drops nothing.
  return std::string(kind) + " ad failed to load (" + sdk::AdErrorCodeName(error.code) + "), " +
         std::to_string(failures) + " in a row; loading again in " + std::to_string(int(delay)) + " s";
}

// Stays at the largest value instead of overflowing, which is undefined for signed integers. The
// delay has long been constant by then, as RetryDelay stops growing at 6.
std::int32_t OneMore(std::int32_t n) { return n == std::numeric_limits<std::int32_t>::max() ? n : n + 1; }

// Returns a reference, so the fallback is a static that outlives the call. A reference to a set
// unit is good only until that field is assigned again.
const std::string& UnitOrEmpty(const std::optional<std::string>& unit) {
  static const std::string kEmpty;
  return unit ? *unit : kEmpty;
}

}  // namespace

const char* Manager::RewardedVideoAdTypeName(RewardedVideoAdType type) {
  // There is no default case, so a compiler that checks enum switches can point out a new
  // enumerator that lacks a name. The return after the switch serves values cast from outside the
  // list.
  switch (type) {
    case Type::ExtraCoins:
      return "ExtraCoins";
    case Type::CustomizationDiscount:
      return "CustomizationDiscount";
    case Type::SkipLevel:
      return "SkipLevel";
    case Type::ShopCoins:
      return "ShopCoins";
    case Type::Other:
      return "Other";
  }
  return "";
}

void Manager::Describe(zem::data::TypeBuilder<Manager>& t) {
  DescribeBase(t);
  t.Field("RewardedVideoAdUnitAndroid", &Manager::RewardedVideoAdUnitAndroid);
  t.Field("InterstitialAdUnitAndroid", &Manager::InterstitialAdUnitAndroid);
  t.Field("BannerAdUnitAndroid", &Manager::BannerAdUnitAndroid);
  t.Field("AdMobAndroidAppID", &Manager::AdMobAndroidAppID);
  t.Field("RewardedVideoAdUnitIOS", &Manager::RewardedVideoAdUnitIOS);
  t.Field("InterstitialAdUnitIOS", &Manager::InterstitialAdUnitIOS);
  t.Field("BannerAdUnitIOS", &Manager::BannerAdUnitIOS);
  t.Field("AdMobIosAppID", &Manager::AdMobIosAppID);
  t.Field("devKey", &Manager::devKey);
  t.Field("appID", &Manager::appID);
  // ShowRewardedVideoAd is overloaded; the cast picks the form without arguments, which asks for a
  // reward of type Other.
  t.Field("initializeByDefault", &Manager::initializeByDefault)
      .Field("ShouldShowBannerAds", &Manager::ShouldShowBannerAds)
      .Field("ShouldShowDebugger", &Manager::ShouldShowDebugger)
      .Field("isDebug", &Manager::isDebug)
      .Field("getConversionData", &Manager::getConversionData)
      .Field("SettingsFile", &Manager::SettingsFile, zem::data::AssetPath)
      .Method("InitializeAds", &Manager::InitializeAds)
      .Method("ShowInterstitialAd", &Manager::ShowInterstitialAd)
      .Method("ShowRewardedVideoAd", static_cast<void (Manager::*)()>(&Manager::ShowRewardedVideoAd))
      .Method("InitializeBannerAds", &Manager::InitializeBannerAds)
      .Method("ShowBannerAd", &Manager::ShowBannerAd)
      .Method("HideBannerAd", &Manager::HideBannerAd);
}

// The listener only stores the reference to this object, so it can be made while the manager is
// still under construction.
Manager::VorbelAdvertisingManager() : listener_(std::make_unique<detail::ConversionListener<Manager>>(*this)) {}
// Defined here because the unique_ptr needs the complete ConversionListener to delete it, and the
// header only declares that template.
Manager::~VorbelAdvertisingManager() = default;

// --- start-up ------------------------------------------------------------------------------

void Manager::OnAwake() { ApplySettings(); }

// Without a file name, or when loading fails, the scene's own values stay as they are and the SDK
// key stays unset.
void Manager::ApplySettings() {
  if (SettingsFile.empty()) return;
  std::string error;
  std::optional<AdsSettings> settings = LoadAdsSettings(SettingsFile, &error);
  if (!settings) {
    zem::Log::Error("VorbelAdvertisingManager: " + error + "; the deployment settings are not used");
    return;
  }
  // A value from the scene wins over the file. What counts is whether the field is set, so a
  // string that is present but empty is kept too.
  auto fill = [](std::optional<std::string>& field, const std::optional<std::string>& value) {
    if (!field) field = value;
  };
  fill(RewardedVideoAdUnitAndroid, settings->android.rewarded);
  fill(InterstitialAdUnitAndroid, settings->android.interstitial);
  fill(BannerAdUnitAndroid, settings->android.banner);
  fill(AdMobAndroidAppID, settings->android.appId);
  fill(RewardedVideoAdUnitIOS, settings->ios.rewarded);
  fill(InterstitialAdUnitIOS, settings->ios.interstitial);
  fill(BannerAdUnitIOS, settings->ios.banner);
  fill(AdMobIosAppID, settings->ios.appId);
  fill(devKey, settings->attributionDevKey);
  fill(appID, settings->attributionAppId);
  // These two are no scene fields, so the file's value is taken directly. OnStart passes on the
  // key; the identifier goes into the revenue records.
  sdkKey_ = settings->sdkKey;
  applicationIdentifier_ = settings->applicationIdentifier;
  // The stand-ins' scripts (ads.standIn, attribution.standIn) are the session's: it builds the
  // stand-ins with them before the scene loads.
}

void Manager::OnStart() {
  // The flags and the reward list are reset before the SDK can report anything, since its handlers
  // and the show methods read both.
  initializedAds = AdsInitialized{};
  SetupInitialRewards();
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  // Stays subscribed for the whole run; once this manager is gone it does nothing.
  zem::Ref<Manager> self = this;
  // Subscribed ahead of Initialize, so that the notification finds its handler even if it comes
  // during that call.
  ads.SdkInitialized().Subscribe([self](const sdk::SdkConfiguration&) {
    if (Manager* m = self.Get()) m->OnSdkInitialized();
  });
  // The key has to be in place before Initialize.
  ads.SetSdkKey(sdkKey_);
  zem::Log::Info("VorbelAdvertisingManager: initializing the ad SDK");
  ads.Initialize();
}

void Manager::OnSdkInitialized() {
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  // Attribution is started and the revenue handlers are bound before the first ad is requested, so
  // no paid impression of this manager's ads goes unrecorded.
  SetupAttribution();
  ads.InterstitialEvents().revenuePaid.Subscribe<&Manager::OnAdRevenuePaidEvent>(this);
  ads.RewardedEvents().revenuePaid.Subscribe<&Manager::OnAdRevenuePaidEvent>(this);
  ads.BannerEvents().revenuePaid.Subscribe<&Manager::OnAdRevenuePaidEvent>(this);
  ads.MRecEvents().revenuePaid.Subscribe<&Manager::OnAdRevenuePaidEvent>(this);
  InitializeRewardedAds();
  // With initializeByDefault off, interstitials and banners stay off until someone calls
  // InitializeAds; rewarded videos are already running by now.
  if (initializeByDefault) InitializeAds();
  if (ShouldShowDebugger) ads.ShowMediationDebugger();
  sdk::Analytics::Of(engine()).StartAdImpressionListening();
}

void Manager::SetupAttribution() {
  sdk::AttributionSdk& attribution = sdk::Attribution::Of(engine());
  attribution.SetCollectAndroidId(true);
  attribution.SetCollectImei(true);
  zem::Log::Info("Setting Android ID & IMEI Collection to True");
  // The options are set before Initialize and Start so that they hold from the beginning.
  attribution.SetIsDebug(isDebug);
  // A key or id that is not set goes in as an empty string. The listener is registered only when
  // getConversionData is on; with nullptr the four handlers below get no calls through it.
  attribution.Initialize(devKey.value_or(""), appID.value_or(""), getConversionData ? listener_.get() : nullptr);
  attribution.Start();
}

void Manager::onConversionDataSuccess(const std::string& conversionData) {
  // The two notifications that carry data ask for it to be parsed; the two failure ones carry an
  // error text, which is only logged.
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "didReceiveConversionData", conversionData, true);
}

void Manager::onConversionDataFail(const std::string& error) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "didReceiveConversionDataWithError", error, false);
}

void Manager::onAppOpenAttribution(const std::string& attributionData) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "onAppOpenAttribution", attributionData, true);
}

void Manager::onAppOpenAttributionFailure(const std::string& error) {
  detail::TakeConversionNotification(sdk::Attribution::Of(engine()), "onAppOpenAttributionFailure", error, false);
}

void Manager::InitializeAds() {
  InitializeInterstitialAds();
  if (ShouldShowBannerAds) InitializeBannerAds();
}

// Waits out a back-off and then calls the load method of the same ad kind. The state is held by
// reference across the wait, so it must be a member of the manager that runs the routine.
zem::Routine Manager::LoadLater(float seconds, LoadState& state, void (Manager::*load)()) {
  co_await zem::WaitSeconds(seconds);
  // Cleared before the load: while retrying is set, Busy is true and the load method would return
  // without asking the SDK, which would end the chain of retries.
  state.retrying = false;
  (this->*load)();
}

// --- interstitials --------------------------------------------------------------------------

void Manager::InitializeInterstitialAds() {
  // The handlers are bound before the first load so that its answer is not missed. A second call
  // binds them again, while its load joins one that is still under way.
  sdk::FullscreenAdEvents& ev = sdk::Ads::Of(engine()).InterstitialEvents();
  ev.loaded.Subscribe<&Manager::OnInterstitialLoadedEvent>(this);
  ev.loadFailed.Subscribe<&Manager::OnInterstitialLoadFailedEvent>(this);
  ev.displayed.Subscribe<&Manager::OnInterstitialDisplayedEvent>(this);
  ev.clicked.Subscribe<&Manager::OnInterstitialClickedEvent>(this);
  ev.hidden.Subscribe<&Manager::OnInterstitialHiddenEvent>(this);
  ev.displayFailed.Subscribe<&Manager::OnInterstitialDisplayFailedEvent>(this);
  LoadInterstitial();
}

void Manager::LoadInterstitial() {
  if (InterstitialAdUnitAndroid) {
    interstitialAdUnit = InterstitialAdUnitAndroid;
    initializedAds.Interstitial = true;
  } else {
    zem::Log::Error("No Interstitial Ad Unit was entered for Android");
  }
  if (!interstitialAdUnit || interstitialAdUnit->empty()) {
    zem::Log::Warning("No Interstitial Ad Unit entered. Interstitial ads will not launch.");
    return;
  }
  // Without this test, two handlers of one hidden notification would each send a request.
  if (interstitialLoad_.Busy()) return;  // joins the load under way
  // Set before the SDK is called, so that a failure reported from within the call is not ignored
  // by OnInterstitialLoadFailedEvent.
  interstitialLoad_.asked = true;
  sdk::Ads::Of(engine()).LoadInterstitial(*interstitialAdUnit);
  initializedAds.Interstitial = true;
}

void Manager::OnInterstitialLoadedEvent(const std::string&, const sdk::AdInfo&) {
  // Frees the state for the next load. The counter goes back to 0, so the next failure counts as
  // the first and waits 2 s.
  interstitialLoad_.asked = false;
  interstitialAdsRetryAttempt = 0;
}

void Manager::OnInterstitialLoadFailedEvent(const std::string&, const sdk::AdError& error) {
  // The second handler of a doubled notification finds the failure taken care of.
  if (!interstitialLoad_.asked) return;
  // The turn passes from asked to retrying within this handler, so a load requested during the
  // delay still finds the state busy. With two failures behind it, the third sets the counter to 3
  // and waits 8 s.
  interstitialLoad_.asked = false;
  interstitialAdsRetryAttempt = OneMore(interstitialAdsRetryAttempt);
  const float delay = RetryDelay(interstitialAdsRetryAttempt);
  zem::Log::Info(RetryLine("Interstitial", error, interstitialAdsRetryAttempt, delay));
  interstitialLoad_.retrying = true;
  StartRoutine(LoadLater(delay, interstitialLoad_, &Manager::LoadInterstitial));
}

void Manager::OnInterstitialDisplayedEvent(const std::string&, const sdk::AdInfo&) {}
void Manager::OnInterstitialClickedEvent(const std::string&, const sdk::AdInfo&) {}

void Manager::OnInterstitialHiddenEvent(const std::string&, const sdk::AdInfo&) {
  // Listeners hear of the end before the clock restarts and the next ad is requested. The clock
  // starts from the close of the ad, so its viewing time does not count towards the interval.
  InterstitialAdFinished.Raise();
  _shouldShowInterstitialAd = false;
  timeSinceLastInterstitialAd = 0.0f;
  LoadInterstitial();
}

void Manager::OnInterstitialDisplayFailedEvent(const std::string&, const sdk::AdError& error, const sdk::AdInfo&) {
  zem::Log::Error("Interstitial ad failed to display: " + error.adLoadFailureInfo +
                  " Error Code: " + sdk::AdErrorCodeName(error.code));
  // Listeners get the same finished event as after a close, so a caller waiting for it goes on.
  // The pacing clock keeps running, because no ad was seen.
  InterstitialAdFinished.Raise();
  LoadInterstitial();
}

void Manager::ShowInterstitialAd() {
  // The flag is set only once a unit has been copied, so the unit can be dereferenced further
  // down. Callers get no finished event on this path.
  if (!initializedAds.Interstitial) return;
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  if (!ads.IsInterstitialReady(UnitOrEmpty(interstitialAdUnit))) {
    // Raised although no ad was shown, so that a game flow paused for the ad can resume.
    InterstitialAdFinished.Raise();
    zem::Log::Error("The ad SDK's interstitial ads are not yet ready");
    return;
  }
  ads.ShowInterstitial(*interstitialAdUnit, std::nullopt, std::nullopt);
  _shouldShowInterstitialAd = false;
}

void Manager::OnPhysicsStep() {
  // Adds one fixed step and compares with the interval. With steps of 0.02 s and an interval of 30
  // s the flag turns true after about 1500 steps. The comparison is repeated at each step, so a
  // changed interval takes effect at the next one.
  const float clock = timeSinceLastInterstitialAd.get() + engine().clock().fixedDeltaTime;
  timeSinceLastInterstitialAd = clock;
  _shouldShowInterstitialAd = clock >= float(minTimeBetweenInterstitialAds.get());
}

// --- rewarded videos ------------------------------------------------------------------------

void Manager::SetupInitialRewards() {
  // The order matters: when several types are flagged, the first in this list is granted. It
  // differs from the numeric order of the enum, where ShopCoins comes after SkipLevel.
  rewards = {{Type::ExtraCoins, false},
             {Type::ShopCoins, false},
             {Type::CustomizationDiscount, false},
             {Type::SkipLevel, false},
             {Type::Other, false}};
}

void Manager::InitializeRewardedAds() {
  // As with interstitials, the handlers are bound before the first request goes out.
  sdk::RewardedAdEvents& ev = sdk::Ads::Of(engine()).RewardedEvents();
  ev.loaded.Subscribe<&Manager::OnRewardedAdLoadedEvent>(this);
  ev.loadFailed.Subscribe<&Manager::OnRewardedAdLoadFailedEvent>(this);
  ev.displayed.Subscribe<&Manager::OnRewardedAdDisplayedEvent>(this);
  ev.clicked.Subscribe<&Manager::OnRewardedAdClickedEvent>(this);
  ev.hidden.Subscribe<&Manager::OnRewardedAdHiddenEvent>(this);
  ev.displayFailed.Subscribe<&Manager::OnRewardedAdDisplayFailedEvent>(this);
  ev.receivedReward.Subscribe<&Manager::OnRewardedAdReceivedRewardEvent>(this);
  LoadRewardedAd();
}

void Manager::LoadRewardedAd() {
  // The unit is copied again at each load, so a changed field is used from the next load on.
  if (RewardedVideoAdUnitAndroid) rewardedVideoAdUnit = RewardedVideoAdUnitAndroid;
  if (!rewardedVideoAdUnit || rewardedVideoAdUnit->empty()) {
    zem::Log::Warning("No Rewarded Video Ad Unit entered. Rewarded Video ads will not launch.");
    return;
  }
  // Joining still marks rewarded videos as started, since a unit is known at this point and an
  // answer or a retry is due.
  if (rewardedLoad_.Busy()) {  // joins the load under way
    initializedAds.Rewarded = true;
    return;
  }
  // Set before the call for the same reason as in LoadInterstitial.
  rewardedLoad_.asked = true;
  sdk::Ads::Of(engine()).LoadRewardedAd(*rewardedVideoAdUnit);
  initializedAds.Rewarded = true;
}

void Manager::OnRewardedAdLoadedEvent(const std::string&, const sdk::AdInfo&) {
  // Cleared before the event is raised, so listeners run with the load already settled.
  rewardedLoad_.asked = false;
  RewardedVideoLoaded.Raise();
  rewardedVideoAdsRetryAttempt = 0;
}

void Manager::OnRewardedAdLoadFailedEvent(const std::string&, const sdk::AdError& error) {
  if (!rewardedLoad_.asked) return;  // a failure already taken care of
  // Follows the interstitial path with its own counter and state, so failures of one ad kind do
  // not lengthen the delay of the other.
  rewardedLoad_.asked = false;
  rewardedVideoAdsRetryAttempt = OneMore(rewardedVideoAdsRetryAttempt);
  const float delay = RetryDelay(rewardedVideoAdsRetryAttempt);
  zem::Log::Info(RetryLine("Rewarded video", error, rewardedVideoAdsRetryAttempt, delay));
  rewardedLoad_.retrying = true;
  StartRoutine(LoadLater(delay, rewardedLoad_, &Manager::LoadRewardedAd));
}

void Manager::OnRewardedAdDisplayedEvent(const std::string&, const sdk::AdInfo&) {}
void Manager::OnRewardedAdClickedEvent(const std::string&, const sdk::AdInfo&) {}

void Manager::OnRewardedAdHiddenEvent(const std::string&, const sdk::AdInfo&) {
  // Says only that the video closed; whether a reward was earned arrives separately through
  // OnRewardedAdReceivedRewardEvent.
  RewardedVideoAdFinished.Raise();
  LoadRewardedAd();
}

void Manager::OnRewardedAdDisplayFailedEvent(const std::string&, const sdk::AdError&, const sdk::AdInfo&) {
  RewardedVideoAdFinished.Raise();
  LoadRewardedAd();
}

void Manager::OnRewardedAdReceivedRewardEvent(const std::string&, const sdk::AdReward&, const sdk::AdInfo&) {
  // The SDK's reward data is not used: the type comes from the flags that ShowRewardedVideoAd set.
  // With ShopCoins and Other both flagged, ShopCoins is granted now and Other stays flagged for
  // the next reward.
  Type type = Type::ExtraCoins;
  for (const auto& [t, flagged] : rewards)
    if (flagged) {
      type = t;
      break;
    }
  // Checked first because raising an event nobody listens to would lose the reward without a trace
  // in the log.
  if (!RewardedVideoAdReward.Empty())
    RewardedVideoAdReward.Raise(type);
  else
    zem::Log::Error(
        "Rewarded video ad reward is not being granted to the player since no one is listening to the event");
  // Runs with or without a listener, so a reward that was not taken is not granted later.
  for (auto& [t, flagged] : rewards)
    if (t == type) flagged = false;
}

bool Manager::IsRewardedVideoAdReady() {
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  // The flag is tested before the unit is looked up; UnitOrEmpty covers a unit that was never set.
  return ads.IsInitialized() && initializedAds.Rewarded && ads.IsRewardedAdReady(UnitOrEmpty(rewardedVideoAdUnit));
}

void Manager::ShowRewardedVideoAd(RewardedVideoAdType type) {
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  // Returns without raising RewardedVideoAdFinished, unlike ShowInterstitialAd, so a caller that
  // waits for the event should ask IsRewardedVideoAdReady first.
  if (!initializedAds.Rewarded || !ads.IsRewardedAdReady(UnitOrEmpty(rewardedVideoAdUnit))) return;
  ads.ShowRewardedAd(*rewardedVideoAdUnit, std::nullopt, std::nullopt);
  for (auto& [t, flagged] : rewards)
    if (t == type) {
      // Flagged only after the readiness test, so a refused request leaves no pending reward
      // behind.
      flagged = true;
      return;
    }
  rewards.emplace_back(type, true);  // a type entered before the start filled the map
}

// --- banners --------------------------------------------------------------------------------

void Manager::InitializeBannerAds() {
  if (BannerAdUnitAndroid) {
    bannerAdUnit = BannerAdUnitAndroid;
    initializedAds.Banner = true;
  } else {
    zem::Log::Error("No Banner Ad Unit was entered for Android");
  }
  if (!bannerAdUnit || bannerAdUnit->empty()) {
    zem::Log::Warning("Banner Ad Unit is empty, Banner ads will not display");
    return;
  }
  // The banner is created before its colour is set and before it is shown, as both calls refer to
  // it by its unit.
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  ads.CreateBanner(*bannerAdUnit, sdk::BannerPosition::BottomCenter);
  ads.SetBannerBackgroundColor(*bannerAdUnit, zem::Color{1, 1, 1, 1});
  ads.ShowBanner(*bannerAdUnit);
  initializedAds.Banner = true;
}

// Neither method looks at initializedAds.Banner; before a unit is set, the SDK receives an empty
// name.
void Manager::ShowBannerAd() { sdk::Ads::Of(engine()).ShowBanner(UnitOrEmpty(bannerAdUnit)); }
void Manager::HideBannerAd() { sdk::Ads::Of(engine()).HideBanner(UnitOrEmpty(bannerAdUnit)); }

// --- revenue --------------------------------------------------------------------------------

void Manager::OnAdRevenuePaidEvent(const std::string& adUnitId, const sdk::AdInfo& adInfo) {
  SendILRDToVorbelDB(adUnitId, adInfo);
}

void Manager::SendILRDToVorbelDB(const std::string& adUnitId, const sdk::AdInfo& adInfo) {
  // The configuration is optional; without one the consent state is recorded as Unknown.
  const std::optional<sdk::SdkConfiguration> configuration = sdk::Ads::Of(engine()).Configuration();
  AdRevenueRecord record;
  // Whole seconds since the clock's epoch; fractions are cut off.
  record.time =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  record.network = adInfo.networkName;
  record.ad_unit = adUnitId;
  record.format = adInfo.format;
  record.placement = adInfo.placement;
  record.network_placement = adInfo.networkPlacement;
  record.creative_id = adInfo.creativeId;
  record.revenue = adInfo.revenue;
  record.precision = adInfo.revenuePrecision;
  record.application_id = applicationIdentifier_;
  record.consent_dialog_state =
      sdk::ConsentDialogStateName(configuration ? configuration->consentDialogState : sdk::ConsentDialogState::Unknown);
  zem::Outbox outbox(zem::KeyValueStore::Default());
  // A failed Add is logged and not tried again. The trim below comes after it, so the new record
  // counts towards the 500: with 500 already kept, adding one pushes out the oldest.
  if (!outbox.Add(AdRevenueRecord::kKind, record.Payload()))
    zem::Log::Error("VorbelAdvertisingManager: the revenue record of " + adUnitId +
                    " could not be kept in the outbox; it is lost");
  // With no collector nothing ever takes them: the outbox keeps the newest within bounds.
  outbox.Trim("ilrd", kKeptRevenueRecords, kKeptRevenueSeconds,
              std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// --- tear-down ------------------------------------------------------------------------------

void Manager::OnDestroy() { UnsubscribeAll(); }

// The handlers were bound with a plain pointer to this object, so a binding left behind would be
// called on a destroyed manager. A handler bound in the start-up has to be listed here as well.
void Manager::UnsubscribeAll() {
  sdk::AdsSdk& ads = sdk::Ads::Of(engine());
  sdk::FullscreenAdEvents& i = ads.InterstitialEvents();
  RemoveAll<&Manager::OnInterstitialLoadedEvent>(i.loaded, this);
  RemoveAll<&Manager::OnInterstitialLoadFailedEvent>(i.loadFailed, this);
  RemoveAll<&Manager::OnInterstitialDisplayedEvent>(i.displayed, this);
  RemoveAll<&Manager::OnInterstitialClickedEvent>(i.clicked, this);
  RemoveAll<&Manager::OnInterstitialHiddenEvent>(i.hidden, this);
  RemoveAll<&Manager::OnInterstitialDisplayFailedEvent>(i.displayFailed, this);
  sdk::RewardedAdEvents& r = ads.RewardedEvents();
  RemoveAll<&Manager::OnRewardedAdLoadedEvent>(r.loaded, this);
  RemoveAll<&Manager::OnRewardedAdLoadFailedEvent>(r.loadFailed, this);
  RemoveAll<&Manager::OnRewardedAdDisplayedEvent>(r.displayed, this);
  RemoveAll<&Manager::OnRewardedAdClickedEvent>(r.clicked, this);
  RemoveAll<&Manager::OnRewardedAdHiddenEvent>(r.hidden, this);
  RemoveAll<&Manager::OnRewardedAdDisplayFailedEvent>(r.displayFailed, this);
  RemoveAll<&Manager::OnRewardedAdReceivedRewardEvent>(r.receivedReward, this);
  // One method serves four events, and each event keeps its own bindings, so it is removed from
  // each of them.
  RemoveAll<&Manager::OnAdRevenuePaidEvent>(i.revenuePaid, this);
  RemoveAll<&Manager::OnAdRevenuePaidEvent>(r.revenuePaid, this);
  RemoveAll<&Manager::OnAdRevenuePaidEvent>(ads.BannerEvents().revenuePaid, this);
  RemoveAll<&Manager::OnAdRevenuePaidEvent>(ads.MRecEvents().revenuePaid, this);
  // The attribution SDK must not call a listener that is gone.
  sdk::Attribution::Of(engine()).RemoveConversionDataListener(listener_.get());
}

}  // namespace VorbelSDK
