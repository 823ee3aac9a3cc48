#pragma once
// Social start-up. When created it tells the social SDK that the app was activated if the
// SDK is initialised already, and otherwise starts its initialisation with two callbacks;
// either way its object then survives scene loads. The init-complete callback sends the
// app-activated notice once the SDK reports itself initialised, or logs kInitFailed (no
// retry). The hide-game callback holds scaled time while the SDK's screens cover the game, so
// all scaled-time motion (tweens, routines, physics) stops meanwhile, and releases that hold
// when the game is shown again: the game's own time scale (normally 1) is back unless another
// hold (an ad break, the privacy pages) still stands. Hiding twice is one hold. Callbacks that
// arrive after the component is gone do nothing; destroying it ends its hold.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/time_hold.hpp"

class Zem_fb : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_fb);

  static constexpr const char* kInitFailed = "Failed to Initialize the Facebook SDK";

  void OnCreate() override;

 private:
  void InitCallback();
  void OnHideUnity(bool isGameShown);

  zem::ScaledTimeHold cover_;  // while the SDK's screens cover the game
};
