#pragma once
// ConsentWait: play waits while the privacy pages are up. The scene puts it on the privacy
// pages' own object (VorbelPrivacy/PrivacyCanvas), which the pages activate when they show
// the consent form, the manage-data page or the fix-settings page and deactivate when they
// close. From that activation to the deactivation the scaled time scale is 0: no physics step,
// so no touch control reaches the room, and no scaled routine, tween or pacing clock moves; the
// pages themselves run on real time and take the presses (they are drawn over the game). The
// wait is one of the engine's holds on scaled time (engine/core/time_hold.hpp): an ad break or
// another SDK's screen that ends meanwhile does not let play go on, and when the pages close
// the game's own time scale is back unless another hold still stands.
//
// The log and the timeline ("consent" lines) say when play waits and goes on. The engine's
// ConsentSeen record says whether the consent form came up in this run. Main thread only.
#include "engine/core/component.hpp"
#include "engine/core/time_hold.hpp"

namespace zem::app {

class ConsentWait : public Component {
 public:
  ZEM_COMPONENT(ConsentWait);
  bool holding() const { return holding_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  bool holding_ = false;
  ScaledTimeHold hold_;
  double holdStart_ = 0;
};

// What a run saw of the consent form: how often it came up and how often it was closed.
struct ConsentSeen {
  int shown = 0, closed = 0;
  static ConsentSeen Of(Engine& engine);
};

}  // namespace zem::app
