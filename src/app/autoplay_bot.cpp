#include "app/autoplay_bot.hpp"

#include <algorithm>
#include <cmath>

#include "app/ad_break.hpp"
#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_trash.hpp"
#include "sdk/ads/desktop_ads.hpp"
#include "services/consent/privacy/vorbel_privacy_ui.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"

namespace zem::app {
namespace {

constexpr int kFinger = 0;
constexpr double kLiftWait = 0.5;       // s for a pressed item to be lifted before trying another
constexpr double kCarryLimit = 6.0;     // s of steering before letting go and trying again
constexpr double kRepairWait = 1.0;     // s for a tapped piece to finish before tapping again
constexpr double kClickWait = 1.0;      // s for the next button to take effect
constexpr double kStartLimit = 10.0;    // s from the start (or a level's end) to the next level's start
constexpr float kCarryStep = 24.0f;     // px the finger moves per frame while steering
constexpr double kDialogWait = 2.0;     // seconds a dialog is given to fade out after its cancel
constexpr int kHoldFrames = 3;          // a tap or click holds the finger this many frames
constexpr int kConsentTaps = 12;        // presses on the consent form before giving up on it
constexpr int kEdgeFrames = 8;          // frames pinned at the screen edge before taking the item anew
constexpr float kSweepMargin = 0.22f;   // world units kept inside a patch's edge
constexpr float kRowSpacing = 0.42f;    // between sweep rows (brush radius 0.5)
constexpr float kPointSpacing = 0.18f;  // between finger positions along a row

const char* StageName(Stages s) {
  switch (s) {
    case Stages::trash:
      return "trash";
    case Stages::move:
      return "move";
    case Stages::wash:
      return "wash";
    case Stages::finish_trash:
      return "finish_trash";
    case Stages::finish_move:
      return "finish_move";
    case Stages::finish_wash:
      return "finish_wash";
    case Stages::start:
      return "start";
    case Stages::run:
      return "run";
    case Stages::moving:
      return "moving";
    case Stages::win:
      return "win";
    case Stages::fail:
      return "fail";
  }
  return "?";
}

// Live components of the current level (destroyed ones are skipped; the controller's own
// lists keep finished items, whose memory goes at the end of their frame).
template <class T>
std::vector<T*> Live(const Zem_Main* main) {
  std::vector<T*> out;
  if (!main || !main->level() || !main->level()->IsAlive()) return out;
  for (T* c : main->level()->GetComponentsInChildren<T>())
    if (c->object().IsAlive()) out.push_back(c);
  return out;
}

Vec3 ColliderCentre(const Object& obj) {
  if (auto* c = obj.GetComponent<Collider>()) return obj.transform().TransformPoint(c->center);
  return obj.transform().position();
}

bool Flying(const Zem_Trash& item) {
  const Collider* c = item.object().GetComponent<Collider>();
  return c == nullptr || !c->enabled();
}

}  // namespace

AutoplayBot::AutoplayBot(Engine& engine, int levels, double limitSeconds)
    : engine_(engine), goal_(levels), limit_(limitSeconds), idleSince_(engine.clock().time) {}

AutoplayBot::~AutoplayBot() = default;

void AutoplayBot::SetLevelGoal(int levels) {
  goal_ = levels;
  if (completed_ < goal_) done_ = false;
}

Zem_Main* AutoplayBot::FindMain() {
  if (main_ && main_->object().IsAlive()) return main_;
  main_ = nullptr;
  for (Object* root : engine_.roots())
    if (auto* m = root->GetComponentInChildren<Zem_Main>(true)) {
      adBreak_ = AdBreak::Find(engine_);  // the scene's, found with its level controller
      return main_ = m;
    }
  return nullptr;
}

void AutoplayBot::Fail(const std::string& why) {
  if (failure_.empty()) failure_ = "autoplay: " + why;
  Up();
}

void AutoplayBot::Down(Vec2 pixel) {
  finger_ = Clamp(pixel);
  if (fingerSink_)
    fingerSink_(FingerEvent::Down, finger_);
  else
    engine_.System<Input>().InjectTouchDown(kFinger, finger_);
  fingerDown_ = true;
}

void AutoplayBot::MoveTo(Vec2 pixel) {
  if (!fingerDown_) return Down(pixel);
  finger_ = Clamp(pixel);
  if (fingerSink_)
    fingerSink_(FingerEvent::Move, finger_);
  else
    engine_.System<Input>().InjectTouchMove(kFinger, finger_);
}

void AutoplayBot::Up() {
  if (!fingerDown_) return;
  if (fingerSink_)
    fingerSink_(FingerEvent::Up, finger_);
  else
    engine_.System<Input>().InjectTouchUp(kFinger);
  fingerDown_ = false;
}

Vec2 AutoplayBot::Screen(Vec3 world) const {
  Camera* cam = Camera::main();
  if (!cam) return {0, 0};
  Vec3 s = cam->WorldToScreenPoint(world);
  return {s.x, s.y};
}

Vec2 AutoplayBot::Clamp(Vec2 p) const {
  const float w = float(engine_.screen.width), h = float(engine_.screen.height);
  return {std::clamp(p.x, 1.0f, std::max(1.0f, w - 1)), std::clamp(p.y, 1.0f, std::max(1.0f, h - 1))};
}

void AutoplayBot::BeforeFrame() {
  now_ = engine_.clock().time;
  if (done_ || failed()) return Up();
  Zem_Main* main = FindMain();
  if (!main) return Fail("the scene has no level controller (Zem_Main)");
  if (AcceptConsent()) return;
  if (AdOnScreen()) return;

  const Stages stage = Zem_State::stage();
  if (stage != last_) {
    NoteStage(last_, stage);
    last_ = stage;
    if (done_) return Up();
  }
  if (levelStart_ >= 0 && now_ - levelStart_ > limit_) {
    return Fail("gave up on level " + std::to_string(level_) + " (template " + std::to_string(templ_) + ") after " +
                std::to_string(int(limit_)) + " s of game time, in stage " + StageName(stage));
  }
  if (levelStart_ < 0 && now_ - idleSince_ > kStartLimit)
    return Fail("no level started within " + std::to_string(int(kStartLimit)) + " s of game time");

  if (CloseDialog()) return;

  switch (stage) {
    case Stages::trash:
      return Trash();
    case Stages::move:
      return Repair();
    case Stages::wash:
      return Wash();
    case Stages::finish_trash:
    case Stages::finish_move:
    case Stages::win:
      return Panel();
    default:
      return Up();
  }
}

void AutoplayBot::NoteStage(Stages from, Stages to) {
  phase_ = Phase::Idle;
  attempts_ = 0;
  sweep_.clear();
  sweepAt_ = 0;
  Up();
  switch (to) {
    case Stages::trash:
      ++level_;
      templ_ = Zem_Storage::code ? Zem_Storage::code->current_level : 0;
      levelStart_ = now_;
      break;
    case Stages::finish_trash:
    case Stages::finish_move:
      panelSince_ = now_;
      break;
    case Stages::finish_wash:
    case Stages::win:
      if (from == Stages::wash) {  // "finish__wash" and "start_win" come in one step
        panelSince_ = now_;
        ++completed_;
        levelStart_ = -1;
        idleSince_ = now_;
      }
      break;
    default:
      break;
  }
}

bool AutoplayBot::AdOnScreen() {
  sdk::DesktopAds* ads = sdk::Ads::StandIn(engine_);
  Object* ad = ads ? ads->FullscreenAdObject() : nullptr;
  const AdBreak* adBreak = adBreak_.Get();
  if (!ad && !(adBreak && adBreak->holding())) {
    if (phase_ == Phase::Closing) phase_ = Phase::Idle;
    return false;
  }
  if (phase_ != Phase::Closing) {  // whatever the bot was doing starts afresh after the ad
    Up();
    phase_ = Phase::Closing;
    frames_ = 0;
  }
  // Headless the ad closes itself; in a window the bot presses its close button once the
  // countdown has ended, as a player would.
  Button* close = ad && ads->windowed() ? ads->FullscreenAdCloseButton() : nullptr;
  if (fingerDown_) {
    if (++frames_ >= kHoldFrames) Up();
    return true;
  }
  if (!close || !close->IsInteractable()) return true;
  auto* rect = close->object().GetComponent<RectTransform>();
  if (!rect) return true;
  Down(rect->ScreenRect().center());
  frames_ = 0;
  return true;
}

void AutoplayBot::Panel() {
  if (now_ - panelSince_ < kPanelWait) return Up();
  if (Zem_State::stage() == Stages::win && completed_ >= goal_) {
    done_ = true;
    return Up();
  }

  switch (phase_) {
    case Phase::Clicking:
      if (++frames_ >= kHoldFrames) {
        Up();
        phase_ = Phase::Waiting;
        phaseStart_ = now_;
      }
      return;
    case Phase::Waiting:
      if (now_ - phaseStart_ > kClickWait) phase_ = Phase::Idle;
      return;
    default:
      break;
  }
  Object* next = main_->_BTN_FIN;
  if (!next || !next->activeInHierarchy()) return;
  auto* rect = next->GetComponent<RectTransform>();
  if (!rect) return Fail("the next button has no RectTransform to press");
  Down(rect->ScreenRect().center());
  phase_ = Phase::Clicking;
  frames_ = 0;
}

// A service dialog over the game (the review prompt comes up after two minutes on some play
// days; a low rating leads to the feedback dialog): the bot lets go of what it holds and
// presses the dialog's cancel button once it is fully shown, as a player would, then plays on.
void AutoplayBot::FindDialogs() {
  if (dialogsFound_) return;
  dialogsFound_ = true;
  for (Object* root : engine_.roots()) {
    for (auto* p : root->GetComponentsInChildren<VorbelSDK::VorbelReviewPrompt>(true)) dialogs_.emplace_back(p);
    for (auto* p : root->GetComponentsInChildren<VorbelSDK::VorbelFeedbackPrompt>(true)) dialogs_.emplace_back(p);
    if (auto* ui = root->GetComponentInChildren<VorbelSDK::VorbelPrivacyUI>(true); ui && !privacy_.Get()) privacy_ = ui;
  }
}

bool AutoplayBot::CloseDialog() {
  FindDialogs();
  Component* open = nullptr;
  for (const Ref<Component>& d : dialogs_)
    if (Component* c = d.Get(); c && c->isActiveAndEnabled()) open = c;
  if (!open) {
    dialogFrames_ = 0;
    dialogReleased_ = -1;
    return false;
  }
  if (dialogFrames_ > 0) {
    if (++dialogFrames_ > kHoldFrames) {
      Up();
      dialogFrames_ = 0;
      dialogReleased_ = now_;
    }
    return true;
  }
  if (dialogReleased_ >= 0 && now_ - dialogReleased_ < kDialogWait) return true;
  if (fingerDown_) {
    Up();
    phase_ = Phase::Idle;
    return true;
  }
  const auto* group = open->object().GetComponent<CanvasGroup>();
  if (group && group->alpha < 1) return true;  // fading in, or already on its way out
  Button* cancel = nullptr;
  if (auto* review = dynamic_cast<VorbelSDK::VorbelReviewPrompt*>(open)) cancel = review->cancel;
  if (auto* feedback = dynamic_cast<VorbelSDK::VorbelFeedbackPrompt*>(open)) cancel = feedback->cancel;
  const auto* rect = cancel ? cancel->object().GetComponent<RectTransform>() : nullptr;
  if (!rect) return true;
  Log::Info("autoplay: closing the " + std::string(open->TypeName()) + " over the game");
  Down(rect->ScreenRect().center());
  dialogFrames_ = 1;
  return true;
}

// The consent form holds play until it is answered (scaled time stands still behind it), so
// the bot counts frames here, not game seconds.
bool AutoplayBot::AcceptConsent() {
  FindDialogs();
  auto* ui = static_cast<VorbelSDK::VorbelPrivacyUI*>(privacy_.Get());
  if (!ui || !ui->consentForm || !ui->consentForm->activeInHierarchy()) {
    consentFrames_ = 0;
    return false;
  }
  if (consentTaps_ == 0 && consentFrames_ == 0) {
    Up();
    phase_ = Phase::Idle;
    Log::Info("autoplay: accepting the consent form");
  }
  ++consentFrames_;
  if (fingerDown_) {
    if (consentFrames_ >= kHoldFrames) Up();
    return true;
  }
  if (consentFrames_ < 2 * kHoldFrames) return true;  // let the last press take effect
  if (consentTaps_ >= kConsentTaps) {
    Fail("the consent form did not close after " + std::to_string(consentTaps_) + " presses");
    return true;
  }
  Object* target = nullptr;
  if (ui->age16 && !ui->age16->isOn())
    target = &ui->age16->object();
  else if (ui->agree && !ui->agree->isOn())
    target = &ui->agree->object();
  else if (ui->playImage)
    target = &ui->playImage->object();
  const auto* rect = target ? target->GetComponent<RectTransform>() : nullptr;
  if (!rect) {
    Fail("the consent form has nothing to press");
    return true;
  }
  Down(rect->ScreenRect().center());
  ++consentTaps_;
  consentFrames_ = 0;
  return true;
}

void AutoplayBot::Trash() {
  switch (phase_) {
    case Phase::Pressing: {
      Zem_Trash* held = main_->dragged();
      if (held && held->ready()) {
        phase_ = Phase::Carrying;
        phaseStart_ = now_;
      } else if (now_ - phaseStart_ > kLiftWait) {
        Up();
        ++attempts_;
        phase_ = Phase::Idle;
      }
      return;
    }
    case Phase::Carrying: {
      Zem_Trash* held = main_->dragged();
      if (!held) {  // landed in the bin (or let go by the game): lift the finger
        Up();
        attempts_ = 0;
        phase_ = Phase::Idle;
        return;
      }
      if (Flying(*held)) return;  // caught: its arc runs; keep still until it lands
      auto bins = Live<Zem_Box>(main_);
      if (bins.empty()) return;  // nothing to aim at; the level's time limit ends this
      const Vec3 item = held->transform().position();
      const Vec3 bin = bins.front()->transform().position();
      Vec2 error = Screen({bin.x, item.y, bin.z}) - Screen(item);
      const float len = glm::length(error);
      if (len > kCarryStep) error *= kCarryStep / len;
      const Vec2 wanted = finger_ + error;
      MoveTo(wanted);
      // The finger ran into the screen's edge before the item reached the bin: let it fall
      // there and take it again from where it lies, as a player would.
      edgeFrames_ = glm::length(finger_ - wanted) > 0.5f ? edgeFrames_ + 1 : 0;
      if (edgeFrames_ > kEdgeFrames) {
        Up();
        edgeFrames_ = 0;
        phase_ = Phase::Idle;
        return;
      }
      if (now_ - phaseStart_ > kCarryLimit) {
        Up();
        ++attempts_;
        phase_ = Phase::Idle;
      }
      return;
    }
    default:
      break;
  }
  if (fingerDown_) return Up();  // one frame up between items
  std::vector<Zem_Trash*> items;
  for (Zem_Trash* t : Live<Zem_Trash>(main_))
    if (!Flying(*t)) items.push_back(t);
  if (items.empty()) return;  // the last ones are on their way into the bin
  Zem_Trash* item = items[std::size_t(attempts_) % items.size()];
  Down(Screen(item->transform().position()));
  phase_ = Phase::Pressing;
  phaseStart_ = now_;
}

void AutoplayBot::Repair() {
  auto pieces = Live<Zem_Repair>(main_);
  switch (phase_) {
    case Phase::Tapping:
      if (++frames_ >= kHoldFrames) {
        Up();
        phase_ = Phase::Waiting;
        phaseStart_ = now_;
      }
      return;
    case Phase::Waiting: {
      // target_ is only compared, never followed: the piece frees itself when repaired.
      const bool alive =
          std::any_of(pieces.begin(), pieces.end(), [&](Zem_Repair* r) { return &r->object() == target_; });
      if (!alive) {
        attempts_ = 0;
        phase_ = Phase::Idle;
      } else if (now_ - phaseStart_ > kRepairWait) {
        ++attempts_;
        phase_ = Phase::Idle;
      }
      return;
    }
    default:
      break;
  }
  if (fingerDown_) return Up();
  if (pieces.empty()) return;
  Zem_Repair* piece = pieces[std::size_t(attempts_) % pieces.size()];
  target_ = &piece->object();
  Down(Screen(ColliderCentre(piece->object())));
  phase_ = Phase::Tapping;
  frames_ = 0;
}

void AutoplayBot::BuildSweep() {
  sweep_.clear();
  sweepAt_ = 0;
  std::vector<Zem_Dirty*> patches;
  for (Zem_Dirty* d : Live<Zem_Dirty>(main_))
    if (d->GetCurrent() < d->GetTarget()) patches.push_back(d);
  // Physical patches first: the brush reaches them from its start pose along a clear path.
  std::stable_partition(patches.begin(), patches.end(), [](Zem_Dirty* d) { return d->IsPhysic(); });
  for (Zem_Dirty* d : patches) {
    const Transform& t = d->transform();
    // Half extents in local units: a plane is 10 × 10 in X–Z, a quad 1 × 1 in X–Y.
    auto* mr = d->object().GetComponent<MeshRenderer>();
    const bool quad = mr && mr->mesh == MeshKind::Quad;
    const Vec3 ax = quad ? Vec3(0.5f, 0, 0) : Vec3(5, 0, 0);
    const Vec3 az = quad ? Vec3(0, 0.5f, 0) : Vec3(0, 0, 5);
    const Vec3 c = t.TransformPoint(Vec3(0));
    const Vec3 u = t.TransformPoint(ax) - c, v = t.TransformPoint(az) - c;
    const float lu = glm::length(u), lv = glm::length(v);
    if (lu <= 0 || lv <= 0) continue;
    const float su = std::max(0.0f, lu - kSweepMargin) / lu, sv = std::max(0.0f, lv - kSweepMargin) / lv;
    const int rows = std::max(1, int(std::ceil(2 * lv * sv / kRowSpacing)) + 1);
    const int cols = std::max(1, int(std::ceil(2 * lu * su / kPointSpacing)) + 1);
    for (int r = 0; r < rows; ++r) {
      const float fv = rows == 1 ? 0.0f : -sv + 2 * sv * float(r) / float(rows - 1);
      for (int k = 0; k < cols; ++k) {
        const int kk = r % 2 == 0 ? k : cols - 1 - k;
        const float fu = cols == 1 ? 0.0f : -su + 2 * su * float(kk) / float(cols - 1);
        sweep_.push_back(c + u * fu + v * fv);
      }
    }
  }
}

void AutoplayBot::Wash() {
  if (sweepAt_ >= sweep_.size()) BuildSweep();
  if (sweep_.empty()) return Up();
  // Touch control casts from a twentieth of the screen height above the finger.
  const float raise = std::floor(float(engine_.screen.height) / 20.0f);
  Vec2 p = Screen(sweep_[sweepAt_++]);
  p.y -= raise;
  MoveTo(p);
}

}  // namespace zem::app
