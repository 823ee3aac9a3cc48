#pragma once
// AdBreak: interstitials where a player expects them, between levels. The game layer knows
// nothing of ads; the app registers this component and the scene puts it beside the level
// controller, with the next button's click list calling Zem_Main.OnNext and then
// AdBreak.AfterNext.
//
// AfterNext does something only after the level-complete panel ("main" / "start_win" since
// the last call), so the next level has already been built by then. If the ad manager's
// pacing clock (VorbelAdvertisingManager::timeSinceLastInterstitialAd, seconds of fixed
// steps since the last interstitial closed) has reached the interval, it asks the manager for
// an interstitial. The interval is the remote configuration's "minAdsTime" (seconds, a
// number ≥ 0) when present, else kDefaultInterval; it is also written to the manager's
// minTimeBetweenInterstitialAds so that ShouldShowInterstitialAd agrees.
//
// A new player is spared: in the first session (the session tracker's "VSM_SessionCount" is
// 1) the breaks after the first kFirstSessionLevelsWithoutAds levels of the run ask for
// nothing, whatever the pacing clock says; from the next level on, and in every later
// session from its first level, the pacing alone decides. Without a session count in the
// store (no tracker) nobody is spared.
//
// The hold. When InitializedAds.Interstitial is true at the call, the manager promises
// InterstitialAdFinished (at once when nothing is loaded). Unless it came inside the call,
// play is held until it comes: the scaled time scale is 0 (no physics step, no touch control,
// no scaled routine or tween) and a transparent canvas over the game's takes every press, so
// only the ad's own widgets (drawn above it) react. The first InterstitialAdFinished ends the
// hold; a second one (interstitials started twice) finds nothing to end. holdLimitSeconds of
// real time without it end the hold too, with a warning, so a silent SDK never freezes the
// game. When interstitials were never started (no A/B variation with ads, no manager)
// nothing waits. The hold ends also when the component is disabled or destroyed. It is one of
// the engine's holds on scaled time (engine/core/time_hold.hpp): when it ends, the game's own
// time scale is back unless another hold (the privacy pages, another SDK's screen) still stands.
//
// The log and the timeline ("ad" lines) say when a break asks, holds and goes on. Main
// thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/time_hold.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Engine;
class Object;
}  // namespace zem

namespace zem::app {

class AdBreak : public Component {
 public:
  ZEM_COMPONENT(AdBreak);
  static void Describe(data::TypeBuilder<AdBreak>& t);

  static constexpr float kDefaultInterval = 30.0f;
  static constexpr int kFirstSessionLevelsWithoutAds = 2;

  // Whether the break after the levelsLeft-th level of this run (1 for the first) asks for
  // nothing in session number sessionCount (0: none counted).
  static bool SparedForANewPlayer(std::int32_t sessionCount, int levelsLeft);

  // Scene field: real seconds a hold waits for the end of the interstitial (> 0; the loader
  // refuses anything else).
  float holdLimitSeconds = 60.0f;

  // The next button's second action, after Zem_Main.OnNext.
  void AfterNext();

  bool holding() const { return holding_; }
  // Interstitials asked for, and holds that ran out of time.
  int asked() const { return asked_; }
  int timedOut() const { return timedOut_; }

  // The pacing interval now: "minAdsTime" from the remote configuration when it is there and
  // a number ≥ 0, else kDefaultInterval (a value that is no such number is one warning).
  float PacingInterval();

  // The scene's ad break, or nullptr.
  static AdBreak* Find(Engine& engine);

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void OnLevelWon();
  void OnInterstitialFinished();
  void BeginHold();
  void EndHold(const std::string& why);

  bool levelWon_ = false;
  int levelsLeft_ = 0;  // won levels left through the next button in this run
  bool asking_ = false, finishedWhileAsking_ = false;
  bool holding_ = false;
  double holdStart_ = 0;
  ScaledTimeHold hold_;
  Ref<Object> blocker_;
  int asked_ = 0, timedOut_ = 0;
  std::optional<std::string> badInterval_;  // the last "minAdsTime" warned about
};

// Full-screen ads that the ad SDK reported on screen (displayed) and closed (hidden) in an
// engine's run, counted from its notifications. Count(engine) starts counting (once).
struct AdsShown {
  int interstitials = 0, interstitialsClosed = 0;
  int rewarded = 0, rewardedClosed = 0;
  static void Count(Engine& engine);
  // The counts so far (all 0 when Count was never called).
  static AdsShown Of(Engine& engine);
};

// The app's component types (AdBreak, ConsentWait). Calling it again does nothing more.
void RegisterAppTypes(data::Registry& registry);

}  // namespace zem::app
