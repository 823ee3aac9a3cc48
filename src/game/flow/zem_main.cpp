/*
 * Runs a level from its template to the win, stage by stage: collect the trash, put the furniture
 * right, wash off the dirt. Zem_State holds the stage and receives the actions sent by IDo; the
 * code here reads the stage back to decide what a touch or the next button does. OnPhysicsStep
 * turns the first touch into press, hold and release, and VerifyTap picks objects with a ray
 * through it. Drops and repairs return as events that raise _trash_cnt, which both stages share
 * and OnNext resets between them, while washing is polled by WashCheck.
 */
#include "game/flow/zem_main.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/text/typewriter.hpp"
#include "game/flow/zem_state.hpp"
#include "game/flow/zem_storage.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_brush.hpp"
#include "game/objects/zem_dirty.hpp"
#include "game/objects/zem_drag.hpp"
#include "game/objects/zem_markers.hpp"
#include "game/objects/zem_repair.hpp"
#include "game/objects/zem_trash.hpp"
#include "game/objects/zem_utils.hpp"
#include "game/ui/zem_hint.hpp"
#include "game/ui/zem_progress.hpp"
#include "services/core/vorbel_analytics_manager.hpp"

namespace {

constexpr float kPickRayLength = 1000.0f;
constexpr float kHelpTime = 3.0f;
constexpr float kHelpWave = 9.424778f;  // three half waves of the pulse: 3 × pi
constexpr int kHelpPasses = 10;
constexpr int kRestPasses = 6;
constexpr float kRestShift = 1.0f;
constexpr float kTrashHintTime = 1.6f;
constexpr float kWashHintTime = 2.0f;

template <class T>
T* Carried(const zem::RaycastHit& hit) {
  return hit.collider ? hit.collider->object().GetComponent<T>() : nullptr;
}

// Bubble sort by distance, ascending: passes over neighbouring pairs until one makes no
// swap; a pair swaps only when the earlier hit is strictly farther, so hits at equal
// distance keep the order the ray cast reported them in.
void SortByDistance(std::vector<zem::RaycastHit>& hits) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (std::size_t i = 0; i + 1 < hits.size(); ++i) {
      if (hits[i].distance > hits[i + 1].distance) {
        std::swap(hits[i], hits[i + 1]);
        swapped = true;
      }
    }
  }
}

// Gives the nearest match only if the hits were sorted before; hits without a T in front of it are
// passed over. The result points into hits and lives no longer than that list.
template <class T>
const zem::RaycastHit* FirstCarrying(const std::vector<zem::RaycastHit>& hits) {
  for (const zem::RaycastHit& h : hits)
    if (Carried<T>(h)) return &h;
  return nullptr;
}

void Show(zem::Object* obj, bool on) {
  if (obj) obj->SetActive(on);
}

void Write(zem::Typewriter* line, const char* text) {
  if (line) line->ShowText(text);
}

// Sums of 32-bit figures, kept in the 32-bit range instead of wrapping.
std::int32_t Saturate(std::int64_t v) {
  return std::int32_t(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void Zem_Main::Describe(zem::data::TypeBuilder<Zem_Main>& t) {
  using zem::data::Required;
  t.Field("_WIN_PART", &Zem_Main::_WIN_PART, Required)
      .Field("_OUTLINE", &Zem_Main::_OUTLINE, Required)
      .Field("_LEVELS", &Zem_Main::_LEVELS, Required)
      .Field("_LEVEL_OBJ", &Zem_Main::_LEVEL_OBJ, Required)
      .Field("_BTN_FIN", &Zem_Main::_BTN_FIN, Required)
      .Field("_STAGE", &Zem_Main::_STAGE, Required)
      .Field("_STAGE_TEXT", &Zem_Main::_STAGE_TEXT, Required)
      .Field("_HINT_TEXT", &Zem_Main::_HINT_TEXT, Required)
      .Field("_CAPTION_TEXT", &Zem_Main::_CAPTION_TEXT, Required)
      .Field("_HINT", &Zem_Main::_HINT, Required)
      .Field("_BRUSH", &Zem_Main::_BRUSH, Required)
      .Field("_DRAG", &Zem_Main::_DRAG, Required)
      .Field("_STORAGE", &Zem_Main::_STORAGE, Required)
      .Field("_PROGRESS", &Zem_Main::_PROGRESS, Required)
      .Method("OnNext", &Zem_Main::OnNext)
      .Method("OnHelp", &Zem_Main::OnHelp);
}

void Zem_Main::IDo(const std::string& act) { Zem_State::DoAction(_module, act); }

Zem_Trash* Zem_Main::dragged() const { return _move.Get(); }

void Zem_Main::SetMove(Zem_Trash* item) { _move = item; }

// A share of 0 / 0 (a stage without items) counts as done: it never reaches the figure's
// float-to-int conversion and shows "100 %".
void Zem_Main::SetProgress(std::int32_t done, std::int32_t total) {
  if (!_PROGRESS) return;
  _PROGRESS->SetPercent(total != 0 ? float(done) / float(total) : 1.0f);
}

void Zem_Main::OnCreate() { control_is_mouse = false; }

void Zem_Main::OnEnable() {
  Zem_State::evt_trash_drop.Subscribe<&Zem_Main::OnDrop>(this);
  Zem_State::evt_rep_repair.Subscribe<&Zem_Main::OnRepair>(this);
}

void Zem_Main::OnDisable() {
  Zem_State::evt_trash_drop.Unsubscribe<&Zem_Main::OnDrop>(this);
  Zem_State::evt_rep_repair.Unsubscribe<&Zem_Main::OnRepair>(this);
}

void Zem_Main::OnStart() {
  _brush = _BRUSH ? _BRUSH->object().GetComponent<zem::CharacterController>() : nullptr;
  // Loaded first, as StartLevel picks the template by the saved counter.
  if (_STORAGE) _STORAGE->Load();
  StartLevel();
}

// --- level side -------------------------------------------------------------------------

void Zem_Main::StartLevel() {
  if (_LEVELS.empty() || !_STORAGE) {
    zem::Log::Error("Zem_Main: no level templates or no save data; no level is built", &object());
    return;
  }
  // A reference, so the correction below also lands in the save data: with 5 templates a counter
  // of 5 becomes 0 there, and the hints of the first level show again.
  std::int32_t& current = _STORAGE->current_level;
  // A counter past the end restarts at the first template, and so does a negative one.
  if (current < 0 || current >= std::int32_t(_LEVELS.size())) current = 0;

  VorbelSDK::VorbelAnalyticsManager::StartLevel(current + 1);

  // Emptied before the build can fail, so a level that cannot be built leaves no entries of the
  // previous one behind.
  _trash.clear();
  _rep.clear();
  _dirty.clear();
  _walls.clear();
  _level = nullptr;
  const zem::Template* tpl = _LEVELS[std::size_t(current)];
  if (tpl) _level = zem::data::Instantiate(engine(), *tpl);
  if (!_level) {
    zem::Log::Error("Zem_Main: level template " + std::to_string(current) + " could not be built", &object());
    return;
  }
  _trash = _level->GetComponentsInChildren<Zem_Trash>();
  _rep = _level->GetComponentsInChildren<Zem_Repair>();
  _dirty = _level->GetComponentsInChildren<Zem_Dirty>();
  _walls = _level->GetComponentsInChildren<Zem_Wall>();

  _trash_cnt = 0;
  // 0 of 1 shows as nothing done; 0 of 0 would show as complete.
  SetProgress(0, 1);
  Write(_CAPTION_TEXT, "PICKUP THE TRASH");
  if (_OUTLINE) _OUTLINE->SetEnabled(true);

  if (current != 0) {
    HintOFF();
  } else {
    if (_HINT) _HINT->object().SetActive(true);
    Zem_Box* box = _level->GetComponentInChildren<Zem_Box>();
    if (_HINT && !_trash.empty() && box) {
      _HINT->StartMove(&_trash[0]->transform(), &box->transform(), kTrashHintTime);
    } else {
      zem::Log::Warning("Zem_Main: the first level needs a trash item and a bin for its hint", &object());
    }
    Write(_HINT_TEXT, "drag and drop to the box");
  }

  IDo("start_trash");
}

void Zem_Main::RestartLevel() {
  // This can cut off CR_Help in the middle of its pulse, before it restores the outline, so the
  // rest values are set by hand below.
  StopRoutines();
  if (_OUTLINE) {
    _OUTLINE->dilationPasses = kRestPasses;
    _OUTLINE->dilationShift = kRestShift;
  }
  if (_move) {
    if (_DRAG) _DRAG->Free();
    SetMove(nullptr);
  }
  Write(_STAGE_TEXT, "");
  Show(_STAGE, false);
  Show(_LEVEL_OBJ, true);
  Show(_BTN_FIN, false);
  if (_BRUSH) _BRUSH->object().SetActive(false);
  if (_level) _level->Destroy();
  _level = nullptr;
  StartLevel();
  // UpdateControl reads no touches while something is selected, so a selection left by a button
  // would block play.
  zem::EventSystem::ClearSelection();
}

void Zem_Main::ShowStagePanel(const char* line) {
  Show(_STAGE, true);
  Show(_LEVEL_OBJ, false);
  Write(_STAGE_TEXT, line);
  Show(_BTN_FIN, true);
}

// Counts one item per event and compares for equality, so the stage relies on each item raising
// the event exactly once: with 3 items the third event ends it. The drag is released first, as the
// item may still be held.
void Zem_Main::OnDrop() {
  if (_move) {
    if (_DRAG) _DRAG->Free();
    SetMove(nullptr);
  }
  ++_trash_cnt;
  const auto total = std::int32_t(_trash.size());
  SetProgress(_trash_cnt, total);
  if (_trash_cnt == total) {
    if (_WIN_PART) _WIN_PART->Play();
    IDo("finish_trash");
    Show(_STAGE, true);
    Show(_LEVEL_OBJ, false);
    Write(_CAPTION_TEXT, "");
    Write(_STAGE_TEXT, "STAGE COMPLETE");
    Show(_BTN_FIN, true);
  }
}

// Uses the same counter as the trash, which OnNext has set back to 0, but counts against the
// repairables. The first repair already removes the hint.
void Zem_Main::OnRepair() {
  ++_trash_cnt;
  const auto total = std::int32_t(_rep.size());
  SetProgress(_trash_cnt, total);
  HintOFF();
  if (_trash_cnt == total) {
    if (_WIN_PART) _WIN_PART->Play();
    IDo("finish_move");
    Write(_CAPTION_TEXT, "");
    ShowStagePanel("STAGE COMPLETE");
  }
}

// Closes the panel and starts what follows the finished stage: a new level, washing or furniture.
// The stage is read once, so an action sent inside a case cannot lead into another case. In other
// stages only the panel closes and the selection is cleared.
void Zem_Main::OnNext() {
  Write(_STAGE_TEXT, "");
  Show(_STAGE, false);
  Show(_LEVEL_OBJ, true);
  Show(_BTN_FIN, false);

  const bool first = _STORAGE && _STORAGE->current_level == 0;
  switch (Zem_State::stage()) {
    case Stages::win:
      if (_level) {
        // The next button runs before this frame's physics steps, and a destroyed object only
        // goes at the end of the frame: switched off first, the old room leaves the physics
        // world (and the hub) now, so the new room's first step meets none of it.
        _level->SetActive(false);
        _level->Destroy();
      }
      if (_STORAGE) _STORAGE->Load();
      StartLevel();
      break;
    case Stages::finish_move:
      _trash_cnt = 0;
      SetProgress(0, 1);
      if (_BRUSH) _BRUSH->object().SetActive(true);
      WallsActive(false);
      IDo("start_wash");
      Write(_CAPTION_TEXT, "WASH AWAY THE DIRT");
      if (!first) {
        HintOFF();
      } else {
        if (_HINT) _HINT->object().SetActive(true);
        if (_HINT && _BRUSH && _dirty.size() >= 2) {
          _HINT->StartMove(&_BRUSH->transform(), &_dirty[1]->transform(), kWashHintTime);
        } else {
          zem::Log::Warning("Zem_Main: the first level needs two dirt patches for its hint", &object());
        }
        Write(_HINT_TEXT, "touch and move");
      }
      break;
    case Stages::finish_trash:
      // VerifyTap switched the outline off when an item was picked up; it is on again until the
      // first piece is tapped.
      if (_OUTLINE) _OUTLINE->SetEnabled(true);
      IDo("start_move");
      _trash_cnt = 0;
      SetProgress(0, 1);
      Write(_CAPTION_TEXT, "CORRECT THE FURNITURE");
      if (!first) {
        HintOFF();
      } else {
        if (_HINT) _HINT->object().SetActive(true);
        if (_HINT && !_rep.empty()) {
          _HINT->StartTap(&_rep[0]->transform());
        } else {
          zem::Log::Warning("Zem_Main: the first level needs a repairable for its hint", &object());
        }
        Write(_HINT_TEXT, "tap to correct");
      }
      break;
    default:
      break;
  }
  zem::EventSystem::ClearSelection();
}

// Runs in each physics step of the wash stage. The sums are made in 64 bits and then limited, so
// large figures cannot turn negative. Without patches 0 >= 0 wins at once. After a win done is cut
// to aim, so 950 of 900 shows as 100 %. The actions sent by OnWin have to leave the wash stage, or
// the next step would win again.
void Zem_Main::WashCheck() {
  std::int64_t target = 0, washed = 0;
  for (Zem_Dirty* d : _dirty) {
    if (!d) continue;
    target += d->GetTarget();
    washed += d->GetCurrent();
  }
  std::int32_t aim = Saturate(target);
  std::int32_t done = Saturate(washed);
  if (done >= aim) {
    OnWin();
    done = aim;
  }
  SetProgress(done, aim);
}

void Zem_Main::OnWin() {
  if (!_STORAGE) return;
  // Sent before the counter moves, so it carries the same number that StartLevel reported: index 0
  // is level 1 in both.
  VorbelSDK::VorbelAnalyticsManager::FinishLevel(_STORAGE->current_level + 1,
                                                 VorbelSDK::VorbelAnalyticsManager::kNoScore);
  IDo("finish__wash");
  if (_WIN_PART) _WIN_PART->Play();
  Write(_CAPTION_TEXT, "");
  ShowStagePanel("LEVEL COMPLETE");
  // The HUD's count of rooms, which goes on past the last template, read before the counter moves.
  const std::int32_t rooms = _STORAGE->RoomsCompleted();
  // May now equal the number of templates; StartLevel turns that into 0.
  _STORAGE->current_level += 1;
  _STORAGE->Save();
  _STORAGE->SetRoomsCompleted(rooms < std::numeric_limits<std::int32_t>::max() ? rooms + 1 : rooms);
  if (_BRUSH) _BRUSH->object().SetActive(false);
  Zem_State::Vibrate(true);
  IDo("start_win");
}

void Zem_Main::HintOFF() {
  if (_HINT) _HINT->object().SetActive(false);
  Write(_HINT_TEXT, "");
}

void Zem_Main::WallsActive(bool val) {
  for (Zem_Wall* w : _walls)
    if (w) w->object().SetActive(val);
}

// Works only while the outline is off. The pulse itself keeps it on, so a second press during the
// pulse does nothing.
void Zem_Main::OnHelp() {
  if (!_OUTLINE || _OUTLINE->enabled()) return;
  StartRoutine(CR_Help(kHelpTime));
  zem::EventSystem::ClearSelection();
}

zem::Routine Zem_Main::CR_Help(float time) {
  zem::OutlineRenderer* outline = _OUTLINE;
  outline->dilationPasses = kHelpPasses;
  outline->dilationShift = 0;
  outline->SetEnabled(true);
  Zem_TimedSteps steps(engine(), time);
  while (steps.Running()) {
    const float share = steps.Advance();  // elapsed / duration
    // The absolute value folds the wave into three pulses between 0 and 1: at a share of 1/6 the
    // angle is pi / 2 and the shift 1, at 1/3 it is pi and the shift 0. Over 3 seconds that makes
    // one pulse per second.
    outline->dilationShift = std::fabs(std::sin(share * kHelpWave));
    co_await zem::NextFrame();
  }
  outline->SetEnabled(false);
  outline->dilationPasses = kRestPasses;
  outline->dilationShift = kRestShift;
}

// --- touch side -------------------------------------------------------------------------

void Zem_Main::OnPhysicsStep() {
  UpdateControl();
  const Stages stage = Zem_State::stage();
  if (stage == Stages::wash) {
    WashCheck();
    if (control_is_mouse) {
      VerifyTap();
      HintOFF();
    }
  } else if (stage == Stages::trash && control_is_mouse) {
    VerifyMove();
  }
}

// While something is selected nothing changes here, not even control_is_mouse, so neither press
// nor release is reported. Otherwise the position is stored before OnScreenDown runs, since the
// ray of its tap goes through that point.
void Zem_Main::UpdateControl() {
  if (zem::EventSystem::selected()) return;
  zem::Input& input = zem::Input::Of(engine());
  const bool was = control_is_mouse;
  control_is_mouse = input.touchCount() > 0;
  if (input.touchCount() > 0) {
    const zem::Vec2 p = input.touch(0).position;
    SetControlPosition(p.x, p.y);
  }
  if (was && !control_is_mouse) OnScreenUp();
  if (!was && control_is_mouse) OnScreenDown();
}

void Zem_Main::SetControlPosition(float x, float y) {
  _control_pos.x = x;
  _control_pos.y = y;
}

void Zem_Main::OnScreenDown() { VerifyTap(); }

void Zem_Main::OnScreenUp() {
  if (_move) {
    if (_DRAG) _DRAG->Free();
    SetMove(nullptr);
  }
}

// The hits come unsorted. Without a main camera the list is empty, and the picks in VerifyTap then
// find nothing.
std::vector<zem::RaycastHit> Zem_Main::CastControlRay() const {
  zem::Camera* cam = zem::Camera::main();
  if (!cam) return {};
  const zem::Ray ray = cam->ScreenPointToRay({_control_pos.x, _control_pos.y});
  return zem::PhysicsWorld::Of(engine()).RaycastAll(ray.origin, ray.direction, kPickRayLength);
}

void Zem_Main::VerifyTap() {
  SetMove(nullptr);
  switch (Zem_State::stage()) {
    case Stages::trash: {
      auto hits = CastControlRay();
      SortByDistance(hits);
      // Trash behind other colliders can be picked too: the nearest hit with a Zem_Trash wins,
      // whatever lies in front.
      const zem::RaycastHit* item = FirstCarrying<Zem_Trash>(hits);
      if (!item) return;
      SetMove(Carried<Zem_Trash>(*item));
      if (_OUTLINE) _OUTLINE->SetEnabled(false);
      if (_DRAG) _DRAG->StartDrag(_move.Get());
      // Start of the drag on the target surface; VerifyMove measures its first step from here.
      if (const zem::RaycastHit* plane = FirstCarrying<Zem_HitTarget>(hits)) _start_pos = plane->point;
      break;
    }
    case Stages::wash: {
      _control_pos.y += std::floor(float(engine().screen.height) / 20.0f);
      auto hits = CastControlRay();
      SortByDistance(hits);
      const zem::RaycastHit* patch = FirstCarrying<Zem_Dirty>(hits);
      if (!patch || !_BRUSH) return;
      zem::Transform& brush = _BRUSH->transform();
      if (Carried<Zem_Dirty>(*patch)->IsPhysic() && _brush) {
        // Move takes a displacement, not a target: with the brush at x = 1 and the point at x =
        // 1.5 it gets 0.5. The other branch sets the position outright.
        _brush->Move(patch->point - _brush->transform().position());
      } else {
        brush.SetPosition(patch->point);
      }
      if (patch->transform) brush.SetRotation(patch->transform->rotation());
      break;
    }
    case Stages::move: {
      auto hits = CastControlRay();
      SortByDistance(hits);
      const zem::RaycastHit* piece = FirstCarrying<Zem_Repair>(hits);
      if (!piece) return;
      Carried<Zem_Repair>(*piece)->Repair();
      if (_OUTLINE) _OUTLINE->SetEnabled(false);
      break;
    }
    default:
      break;
  }
}

void Zem_Main::VerifyMove() {
  if (!_move) return;
  zem::Vec3 point(0);
  const auto hits = CastControlRay();
  if (const zem::RaycastHit* plane = FirstCarrying<Zem_HitTarget>(hits)) point = plane->point;
  HintOFF();
  // Passes on only the change since the previous call, so the parts add up: going from x = 2 over
  // 2.3 to 2.7 gives 0.3 and 0.4. Without the update of _start_pos below, earlier movement would
  // count again.
  if (_DRAG) _DRAG->Move(point - _start_pos);
  _start_pos = point;
}
