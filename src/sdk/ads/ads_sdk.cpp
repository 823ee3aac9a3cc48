#include "sdk/ads/ads_sdk.hpp"

#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "sdk/ads/desktop_ads.hpp"

namespace zem::sdk {
namespace {

struct CodeName {
  AdErrorCode code;
  const char* name;
};
constexpr CodeName kCodeNames[] = {
    {AdErrorCode::Unspecified, "Unspecified"},
    {AdErrorCode::NoFill, "NoFill"},
    {AdErrorCode::AdLoadFailed, "AdLoadFailed"},
    {AdErrorCode::NetworkError, "NetworkError"},
    {AdErrorCode::NetworkTimeout, "NetworkTimeout"},
    {AdErrorCode::NoNetwork, "NoNetwork"},
    {AdErrorCode::FullscreenAdAlreadyShowing, "FullscreenAdAlreadyShowing"},
    {AdErrorCode::FullscreenAdNotReady, "FullscreenAdNotReady"},
    {AdErrorCode::AdDisplayFailed, "AdDisplayFailed"},
};

struct StateName {
  ConsentDialogState state;
  const char* name;
};
constexpr StateName kStateNames[] = {
    {ConsentDialogState::Unknown, "unknown"},
    {ConsentDialogState::Applies, "applies"},
    {ConsentDialogState::DoesNotApply, "does_not_apply"},
};

// The engine's pump: ticks the engine's chosen implementation at the start of every frame,
// after the input is latched and before the UI reads it.
class AdsPump : public EngineSystem {
 public:
  explicit AdsPump(Engine& engine) : engine_(engine) {}
  void OnInput() override;
  int Order() const override { return -90; }

 private:
  Engine& engine_;
};

void EnsurePump(Engine& engine) {
  if (!engine.GetSystem<AdsPump>()) engine.AddSystem<AdsPump>(engine);
}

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

const char* AdErrorCodeName(AdErrorCode code) {
  for (const CodeName& c : kCodeNames)
    if (c.code == code) return c.name;
  return "Unspecified";
}

std::optional<AdErrorCode> AdErrorCodeFromName(const std::string& name) {
  for (const CodeName& c : kCodeNames)
    if (name == c.name) return c.code;
  return std::nullopt;
}

const char* ConsentDialogStateName(ConsentDialogState state) {
  for (const StateName& s : kStateNames)
    if (s.state == state) return s.name;
  return "unknown";
}

std::optional<ConsentDialogState> ConsentDialogStateFromName(const std::string& name) {
  for (const StateName& s : kStateNames)
    if (name == s.name) return s.state;
  return std::nullopt;
}

// --- NullAds ------------------------------------------------------------------------------

void NullAds::Initialize() {
  pending_.push_back([this] {
    initialized_ = true;
    initializedEvent_.Raise(SdkConfiguration{});
  });
}

std::optional<SdkConfiguration> NullAds::Configuration() const {
  return initialized_ ? std::optional<SdkConfiguration>(SdkConfiguration{}) : std::nullopt;
}

void NullAds::LoadInterstitial(const std::string& adUnitId) {
  pending_.push_back([this, adUnitId] { interstitial_.loadFailed.Raise(adUnitId, NoFill()); });
}

void NullAds::ShowInterstitial(const std::string& adUnitId, const std::optional<std::string>&,
                               const std::optional<std::string>&) {
  pending_.push_back([this, adUnitId] {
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
  for (auto& fn : due) fn();
}

// --- the engine's implementation ----------------------------------------------------------

namespace Ads {
namespace {
struct Slot {
  std::unique_ptr<AdsSdk> sdk = std::make_unique<DesktopAds>();
};
}  // namespace

AdsSdk& Current() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) {
    Log::Error("Ads: no engine; the call goes to an ad SDK that does nothing");
    static NullAds none;
    return none;
  }
  EnsurePump(*e);
  return *e->State<Slot>().sdk;
}

void Use(Engine& engine, std::unique_ptr<AdsSdk> sdk) {
  engine.State<Slot>().sdk = sdk ? std::move(sdk) : std::make_unique<NullAds>();
  EnsurePump(engine);
}

DesktopAds* StandIn() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) return nullptr;
  EnsurePump(*e);
  return dynamic_cast<DesktopAds*>(e->State<Slot>().sdk.get());
}

}  // namespace Ads

namespace {
void AdsPump::OnInput() {
  if (auto* slot = engine_.FindState<Ads::Slot>()) slot->sdk->Tick();
}
}  // namespace

}  // namespace zem::sdk
