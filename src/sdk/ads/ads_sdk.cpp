/*
 * Holds the null ad SDK, the conversions between enum values and their names, and the functions
 * that pass an engine's choice of SDK on to the seam. In the null SDK a request raises no event
 * itself: it appends a closure to pending_, and the next Tick runs the closures in the order they
 * were queued, raising the events. Nothing locks pending_, so requests and Tick must stay on one
 * thread.
 */
#include "sdk/ads/ads_sdk.hpp"

#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/enum_names.hpp"
#include "engine/core/log.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "sdk/seam/sdk_seam.hpp"

namespace zem::sdk {
namespace {

using Seam = SdkSeam<AdsSdk, DesktopAds, NullAds, SystemOrder::kAdsSdk>;

// The names the stand-in's scripts and the log use.
constexpr EnumName<AdErrorCode> kCodeNames[] = {
    {AdErrorCode::Unspecified, "Unspecified"},  // also what a value outside the list reads as
    {AdErrorCode::NoFill, "NoFill"},
    {AdErrorCode::AdLoadFailed, "AdLoadFailed"},
    {AdErrorCode::NetworkError, "NetworkError"},
    {AdErrorCode::NetworkTimeout, "NetworkTimeout"},
    {AdErrorCode::NoNetwork, "NoNetwork"},
    {AdErrorCode::FullscreenAdAlreadyShowing, "FullscreenAdAlreadyShowing"},  // a second show
    {AdErrorCode::FullscreenAdNotReady, "FullscreenAdNotReady"},              // shown before a load
    {AdErrorCode::AdDisplayFailed, "AdDisplayFailed"},
};

constexpr EnumName<ConsentDialogState> kStateNames[] = {
    {ConsentDialogState::Unknown, "unknown"},  // not learned yet, or a value outside the list
    {ConsentDialogState::Applies, "applies"},
    {ConsentDialogState::DoesNotApply, "does_not_apply"},
};

// Network, placement and creative stay empty and revenue stays 0, since no ad was served.
AdInfo NullInfo(const std::string& adUnitId, const char* format) {
  AdInfo info;
  info.adUnitId = adUnitId;
  info.format = format;
  info.revenuePrecision = "undefined";
  return info;
}

AdError NoFill() { return AdError{AdErrorCode::NoFill, "No fill", "the null ad SDK never has an ad"}; }
AdError NotReady() {
  return AdError{AdErrorCode::FullscreenAdNotReady, "Not ready", "the null ad SDK never has an ad to show"};
}

}  // namespace

const char* AdErrorCodeName(AdErrorCode code) { return NameOf(kCodeNames, code, "Unspecified"); }

std::optional<AdErrorCode> AdErrorCodeFromName(const std::string& name) { return ValueOf(kCodeNames, name); }

const char* ConsentDialogStateName(ConsentDialogState state) { return NameOf(kStateNames, state, "unknown"); }

std::optional<ConsentDialogState> ConsentDialogStateFromName(const std::string& name) {
  return ValueOf(kStateNames, name);
}

// --- NullAds ------------------------------------------------------------------------------

void NullAds::Initialize() {
  // The flag changes inside the closure, so IsInitialized stays false until Tick; it is set before
  // Raise so that handlers already see the SDK as up.
  pending_.push_back([this] {
    initialized_ = true;
    initializedEvent_.Raise(SdkConfiguration{});
  });
}

std::optional<SdkConfiguration> NullAds::Configuration() const {
  // Equals the configuration the notification carried: consent state Unknown and an empty country
  // code.
  return initialized_ ? std::optional<SdkConfiguration>(SdkConfiguration{}) : std::nullopt;
}

void NullAds::LoadInterstitial(const std::string& adUnitId) {
  // The unit id is captured by value because the caller's string may be gone by the time Tick
  // runs. Two loads of one unit queue two closures and so get two failures.
  pending_.push_back([this, adUnitId] { interstitial_.loadFailed.Raise(adUnitId, NoFill()); });
}

void NullAds::ShowInterstitial(const std::string& adUnitId, const std::optional<std::string>&,
                               const std::optional<std::string>&) {
  pending_.push_back([this, adUnitId] {
    // The placement and custom data given to the call are dropped; the reported info carries only
    // the unit and format.
    interstitial_.displayFailed.Raise(adUnitId, NotReady(), NullInfo(adUnitId, "interstitial"));
  });
}

void NullAds::LoadRewardedAd(const std::string& adUnitId) {
  pending_.push_back([this, adUnitId] { rewarded_.loadFailed.Raise(adUnitId, NoFill()); });
}

void NullAds::ShowRewardedAd(const std::string& adUnitId, const std::optional<std::string>&,
                             const std::optional<std::string>&) {
  pending_.push_back(
      [this, adUnitId] { rewarded_.displayFailed.Raise(adUnitId, NotReady(), NullInfo(adUnitId, "rewarded")); });
}

void NullAds::CreateBanner(const std::string& adUnitId, BannerPosition) {
  pending_.push_back([this, adUnitId] { banner_.loadFailed.Raise(adUnitId, NoFill()); });
}

void NullAds::Tick() {
  // What the handlers ask for now is answered at the next frame.
  std::vector<std::function<void()>> due = std::move(pending_);
  pending_.clear();
  // Runs over the local list because a handler may append to pending_, which could reallocate it
  // in mid-loop. A handler that reloads on every failure thus gets one failure per Tick, not an
  // endless loop.
  for (auto& fn : due) fn();
}

// --- the engine's implementation ----------------------------------------------------------

namespace Ads {
AdsSdk& Of(Engine& engine) { return Seam::Of(engine); }
AdsSdk& Use(Engine& engine, std::unique_ptr<AdsSdk> sdk) { return Seam::Use(engine, std::move(sdk)); }
DesktopAds* StandIn(const Engine& engine) { return Seam::StandIn(engine); }
DesktopAds& UseStandIn(Engine& engine) {
  // The downcast relies on Seam::Use returning the object just handed to it.
  return static_cast<DesktopAds&>(Seam::Use(engine, std::make_unique<DesktopAds>()));
}

}  // namespace Ads

}  // namespace zem::sdk
