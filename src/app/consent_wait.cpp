/*
 * Holds scaled time from the component's enable to its disable, and meanwhile looks at the consent
 * form once a frame. Look turns those looks into counts of openings and closings, kept in the
 * engine's state, where ConsentSeen::Of reads them without needing the component.
 */
#include "app/consent_wait.hpp"

#include <cstdio>
#include <string>
#include "app/decimals.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/timeline.hpp"
#include "services/consent/privacy/vorbel_privacy_ui.hpp"

namespace zem::app {
namespace {

struct ConsentSeenState {
  ConsentSeen seen;
  bool formUp = false;  // the consent form was up at the last look
};

bool FormUp(const Component& wait) {
  const auto* ui = wait.object().GetComponent<VorbelSDK::VorbelPrivacyUI>();
  return ui && ui->consentForm && ui->consentForm->activeInHierarchy();
}

// Notes a change of the consent form's visibility once.
void Look(const ConsentWait& wait, bool up) {
  ConsentSeenState& s = wait.engine().State<ConsentSeenState>();
  // Only a change counts: looks of up, up, down give shown 1 and closed 1.
  if (up == s.formUp) return;
  s.formUp = up;
  if (up) {
    ++s.seen.shown;
    Timeline::Note("consent", "consent form shown");
  } else {
    ++s.seen.closed;
    Timeline::Note("consent", "consent form closed");
  }
}

}  // namespace

void ConsentWait::OnEnable() {
  Engine& e = engine();
  holding_ = true;
  // Unscaled time, because the scaled clock stands still during the hold and would measure a wait
  // of zero.
  holdStart_ = e.clock().unscaledTime;
  hold_ = e.HoldScaledTime("consent");
  Log::Info("privacy pages up: play waits behind them", &object());
  Timeline::Note("consent", "play held");
}

void ConsentWait::OnFrame() {
  if (!holding_) return;
  Look(*this, FormUp(*this));
}

void ConsentWait::OnDisable() {
  if (!holding_) return;
  // Disabling ends the per-frame looks, so a form that was still up is counted as closed here;
  // otherwise formUp would stay true and the next opening would go uncounted.
  Look(*this, false);
  holding_ = false;
  hold_.Release();
  Engine& e = engine();
  Log::Info("privacy pages closed: play goes on after " + Decimals(e.clock().unscaledTime - holdStart_, 1) + " s",
            &object());
  Timeline::Note("consent", "play goes on");
}

ConsentSeen ConsentSeen::Of(Engine& engine) {
  const ConsentSeenState* s = engine.FindState<ConsentSeenState>();
  return s ? s->seen : ConsentSeen{};
}

}  // namespace zem::app
