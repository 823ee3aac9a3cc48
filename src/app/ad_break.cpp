/*
 * Asks for an interstitial when the player leaves a won level, and holds play until the ad is
 * over. The win event sets a flag that AfterNext consumes; AfterNext then checks the first-session
 * rule and the pacing clock, asks the manager and may begin a hold. The finished event, the time
 * limit in OnFrame and OnDisable all lift the hold through EndHold, which undoes what BeginHold
 * set up. Separately, AdsShown keeps per-engine counts fed by the ad SDK's own notifications.
 */
#include "app/ad_break.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "app/decimals.hpp"

#include <nlohmann/json.hpp>

#include "app/consent_wait.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/timeline.hpp"
#include "engine/data/registry_impl.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"
#include "sdk/ads/ads_sdk.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/core/vorbel_analytics_manager.hpp"
#include "services/core/vorbel_session_manager.hpp"

namespace zem::app {
namespace {

using Ads = VorbelSDK::VorbelAdvertisingManager;

// Over the game's canvases and the banner (900), under a full-screen ad (1000).
constexpr int kBlockerSortOrder = 950;

// "12", "7.5", " 20 ": a finite number ≥ 0 and nothing else.
std::optional<float> ParseSeconds(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const float v = std::strtof(begin, &end);
  // end == begin means no number was found, as in an empty text. strtof also accepts "inf" and
  // "nan", which the isfinite test turns away.
  if (end == begin || errno == ERANGE || !std::isfinite(v) || v < 0) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  // Text left after the blanks spoils the value: "7.5 " passes, "7.5 s" does not.
  if (*end != '\0') return std::nullopt;
  return v;
}

}  // namespace

bool AdBreak::SparedForANewPlayer(std::int32_t sessionCount, int levelsLeft) {
  // In session 1, levels 1 and 2 are spared and level 3 is not; a count of 0 fails the first test.
  return sessionCount == 1 && levelsLeft <= kFirstSessionLevelsWithoutAds;
}

void AdBreak::Describe(data::TypeBuilder<AdBreak>& t) {
  t.Custom("holdLimitSeconds", "positive number",
           [](Component& c, const nlohmann::json& j, data::BindContext&, std::string& error) {
             // Read into a local, so a refused value leaves the component's field as it was.
             float seconds = 0;
             if (!data::detail::Read(j, seconds, error)) return false;
             // Written as a negation so that NaN is refused too.
             if (!(seconds > 0)) {
               error = "expected a positive number of seconds, found " + data::detail::Found(j);
               return false;
             }
             static_cast<AdBreak&>(c).holdLimitSeconds = seconds;
             return true;
           })
      .Method("AfterNext", &AdBreak::AfterNext);
}

AdBreak* AdBreak::Find(Engine& engine) {
  for (Object* root : engine.roots())
    if (auto* b = root->GetComponentInChildren<AdBreak>(true)) return b;
  return nullptr;
}

// Both events are static and are given this object's pointer, so OnDisable has to remove the same
// two handlers.
void AdBreak::OnEnable() {
  Zem_State::evt_main_start_win.Subscribe<&AdBreak::OnLevelWon>(this);
  Ads::InterstitialAdFinished.Subscribe<&AdBreak::OnInterstitialFinished>(this);
}

void AdBreak::OnDisable() {
  Zem_State::evt_main_start_win.Unsubscribe<&AdBreak::OnLevelWon>(this);
  Ads::InterstitialAdFinished.Unsubscribe<&AdBreak::OnInterstitialFinished>(this);
  // The finished event can no longer reach this object, so the hold must be lifted here or play
  // would stay stopped.
  if (holding_) EndHold("the ad break was switched off");
}

void AdBreak::OnLevelWon() { levelWon_ = true; }

// Besides returning the interval, this writes it to the manager's static setting on each call,
// default included.
float AdBreak::PacingInterval() {
  using Analytics = VorbelSDK::VorbelAnalyticsManager;
  float interval = kDefaultInterval;
  const std::optional<std::string> text =
      Analytics::IsRemoteConfigsReady()
          ? Analytics::GetRemoteConfigsValueAsString(Ads::MinTimeBetweenInterstitialAdsABTestKey)
          : std::nullopt;
  if (text) {
    if (std::optional<float> v = ParseSeconds(*text)) {
      interval = *v;
    } else if (badInterval_ != *text) {
      // Remembering the text keeps a repeated call from warning again; a different bad text warns
      // once more.
      badInterval_ = *text;
      Log::Warning(std::string("ad break: the remote configuration's \"") +
                   Ads::MinTimeBetweenInterstitialAdsABTestKey +
                   "\" is not a number of seconds >= 0; the interval stays " + Decimals(kDefaultInterval, 1) + " s");
    }
  }
  Ads::minTimeBetweenInterstitialAds = interval;
  return interval;
}

void AdBreak::AfterNext() {
  if (!levelWon_) return;  // a stage panel's next button, not the level's
  // Cleared before the other checks, so one win allows one break even if it is spared or comes too
  // early.
  levelWon_ = false;
  if (holding_) return;
  // Counted before the test, so the first level left is number 1. Levels skipped for pacing count
  // as well.
  ++levelsLeft_;
  const std::int32_t session = KeyValueStore::Default().GetInt(VorbelSDK::VorbelSessionManager::SessionCountKey, 0);
  if (SparedForANewPlayer(session, levelsLeft_)) {
    Log::Info("ad break: level " + std::to_string(levelsLeft_) + " of a first session; no interstitial yet");
    return;
  }
  const float clock = Ads::timeSinceLastInterstitialAd.get();
  const float interval = PacingInterval();
  // With the default interval, 29.9 s returns here and 30 s goes on to ask.
  if (clock < interval) return;
  Ads* ads = Ads::Instance();
  if (!ads) return;
  const bool promised = ads->InitializedAds().Interstitial;
  ++asked_;
  Log::Info("ad break: " + Decimals(clock, 1) + " s since the last interstitial (interval " + Decimals(interval, 1) +
            " s): asking for one" + (promised ? "" : "; interstitials were not started, nothing waits"));
  Timeline::Note("ad", "break: interstitial asked for");
  // The flag brackets the call so that OnInterstitialFinished can tell an event raised inside it
  // from a later one. Without that, a hold would begin after its ending event had already passed.
  asking_ = true;
  finishedWhileAsking_ = false;
  ads->ShowInterstitialAd();
  asking_ = false;
  // Nothing loaded: the event came inside the call, and there is nothing to wait for.
  if (promised && !finishedWhileAsking_ && isActiveAndEnabled()) BeginHold();
}

void AdBreak::OnInterstitialFinished() {
  // holding_ is still false during the call, so an early event is just noted here for AfterNext to
  // read.
  if (asking_) finishedWhileAsking_ = true;
  if (holding_) EndHold("the interstitial is over");
}

void AdBreak::BeginHold() {
  Engine& e = engine();
  holding_ = true;
  // Measured in unscaled time, because scaled time stops on the next line and the limit would
  // never be reached.
  holdStart_ = e.clock().unscaledTime;
  hold_ = e.HoldScaledTime("ad");

  // A root object of its own, not a child of this component's object, so EndHold has to destroy
  // it.
  Object& root = e.CreateObject("AdBreak Hold");
  root.SetLayer(kUiLayer);
  root.AddComponent<Canvas>().sortOrder = kBlockerSortOrder;
  Object& cover = e.CreateObject("Cover", &root);
  cover.SetLayer(kUiLayer);
  auto& rt = cover.AddComponent<RectTransform>();
  // Anchors at opposite corners with no extra size stretch the cover over the whole canvas.
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.sizeDelta = {0, 0};
  // The topmost graphic under a press takes it: nothing under the cover reacts.
  cover.AddComponent<Image>().color = Color{0, 0, 0, 0};
  blocker_ = &root;

  Log::Info("ad break: play waits for the interstitial (at most " + Decimals(holdLimitSeconds, 1) + " s)");
  Timeline::Note("ad", "break: play held");
}

void AdBreak::EndHold(const std::string& why) {
  Engine& e = engine();
  // Cleared first, so a finished event that arrives later finds no hold to end.
  holding_ = false;
  if (Object* b = blocker_.Get()) b->Destroy();
  blocker_ = nullptr;
  hold_.Release();
  Log::Info("ad break: " + why + "; play goes on after " + Decimals(e.clock().unscaledTime - holdStart_, 1) + " s");
  Timeline::Note("ad", "break: play goes on");
}

void AdBreak::OnFrame() {
  if (!holding_) return;
  Engine& e = engine();
  // With the default 60 s limit, a hold begun at 12.5 ends on the first frame at or after 72.5.
  if (e.clock().unscaledTime - holdStart_ >= double(holdLimitSeconds)) {
    ++timedOut_;
    Log::Warning("ad break: no end of the interstitial after " + Decimals(holdLimitSeconds, 1) + " s");
    EndHold("waited long enough");
  }
}

// --- counts -----------------------------------------------------------------------------

namespace {
// Kept per engine, so separate engines count separately; counting records that the handlers are in
// place.
struct AdsShownState {
  AdsShown counts;
  bool counting = false;
};
}  // namespace

void AdsShown::Count(Engine& engine) {
  AdsShownState& s = engine.State<AdsShownState>();
  // A second set of handlers would count each ad twice.
  if (s.counting) return;
  s.counting = true;
  AdsShownState* state = &s;  // engine state lives as long as the engine and its SDK
  sdk::AdsSdk& ads = sdk::Ads::Of(engine);
  // Displayed and hidden are counted apart, so interstitials exceeds interstitialsClosed by one
  // while an ad is on screen.
  ads.InterstitialEvents().displayed.Subscribe([state](const std::string&, const sdk::AdInfo&) {
    ++state->counts.interstitials;
    Timeline::Note("ad", "interstitial shown");
  });
  ads.InterstitialEvents().hidden.Subscribe([state](const std::string&, const sdk::AdInfo&) {
    ++state->counts.interstitialsClosed;
    Timeline::Note("ad", "interstitial closed");
  });
  ads.RewardedEvents().displayed.Subscribe([state](const std::string&, const sdk::AdInfo&) {
    ++state->counts.rewarded;
    Timeline::Note("ad", "rewarded video shown");
  });
  ads.RewardedEvents().hidden.Subscribe([state](const std::string&, const sdk::AdInfo&) {
    ++state->counts.rewardedClosed;
    Timeline::Note("ad", "rewarded video closed");
  });
}

// Returns a copy, which does not follow later ads; call again for fresh numbers.
AdsShown AdsShown::Of(Engine& engine) {
  const AdsShownState* s = engine.FindState<AdsShownState>();
  return s ? s->counts : AdsShown{};
}

void RegisterAppTypes(data::Registry& registry) {
  registry.Register<AdBreak>();
  registry.Register<ConsentWait>();
}

}  // namespace zem::app
