#pragma once
// Social start-up. When created it tells the social SDK that the app was activated if the
// SDK is initialised already, and otherwise starts its initialisation with two callbacks;
// either way its object then survives scene loads. The init-complete callback sends the
// app-activated notice once the SDK reports itself initialised, or logs kInitFailed (no
// retry). The hide-game callback sets the engine's time scale to 1 while the game is shown
// and to 0 while the SDK's screens cover it, so all scaled-time motion (tweens, routines,
// physics) stops meanwhile. Callbacks that arrive after the component is gone do nothing.
#include <string>

#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"

class Zem_fb : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_fb);

  static constexpr const char* kInitFailed = "Failed to Initialize the Facebook SDK";

  void OnCreate() override;

 private:
  void InitCallback();
  void OnHideUnity(bool isGameShown);
};
