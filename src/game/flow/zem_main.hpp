#pragma once
// The level controller and its touch control.
//
// Level side: builds the level named by the saved counter from _LEVELS (a counter past the
// end or below 0 plays template 0), collects the level's trash items, repairables, dirt
// patches and walls, shows captions and (on template 0 only) the tutorial hand, counts
// progress per stage, shows the stage panel, moves to the next stage on the next button,
// ends the wash stage when the washed amount reaches the target, reports level start and
// completion to analytics, advances and saves the counter, and pulses the outlines on help.
// Stage changes go through Zem_State as "main" actions.
//
// Touch side, once per physics step (OnPhysicsStep): samples the first touch (ignored while a
// UI element is selected), detects press and release, picks level objects with a ray from the
// main camera through the touch point (every collider up to 1000 units), and drives the drag
// rig in the trash stage, repairs in the furniture stage and places the brush in the wash
// stage, a twentieth of the screen height above the finger.
//
// Every scene reference is required (the loader rejects a scene without it); _LEVELS must
// hold at least one template. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/routine.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class CharacterController;
class Object;
class OutlineRenderer;
class ParticleSystem;
class Template;
class Typewriter;
struct RaycastHit;
}  // namespace zem

class Zem_Brush;
class Zem_Dirty;
class Zem_Drag;
class Zem_Hint;
class Zem_Progress;
class Zem_Repair;
class Zem_Storage;
class Zem_Trash;
class Zem_Wall;

class Zem_Main : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Main);
  static void Describe(zem::data::TypeBuilder<Zem_Main>& t);

  // Scene fields (set by the scene, never assigned by the code).
  zem::ParticleSystem* _WIN_PART = nullptr;
  zem::OutlineRenderer* _OUTLINE = nullptr;
  std::vector<const zem::Template*> _LEVELS;
  zem::Object* _LEVEL_OBJ = nullptr;
  zem::Object* _BTN_FIN = nullptr;
  zem::Object* _STAGE = nullptr;
  zem::Typewriter* _STAGE_TEXT = nullptr;
  zem::Typewriter* _HINT_TEXT = nullptr;
  zem::Typewriter* _CAPTION_TEXT = nullptr;
  Zem_Hint* _HINT = nullptr;
  Zem_Brush* _BRUSH = nullptr;
  Zem_Drag* _DRAG = nullptr;
  Zem_Storage* _STORAGE = nullptr;
  Zem_Progress* _PROGRESS = nullptr;

  // The pressed flag: true while at least one touch was down at the last touch update.
  // Belongs to the current engine, like every static of the game.
  static inline zem::StaticValue<bool, Zem_Main> control_is_mouse;

  // The next button's handler: leaves the stage panel and starts the next stage or level.
  void OnNext();
  // The help button's handler: a 3 s outline pulse, unless the outlines are on already.
  void OnHelp();
  // Builds the current level again from its template and starts it at its first stage, as a
  // level starts after the one before (the stage panel closed, the brush put away, a held
  // item let go); the level built before goes at the end of the frame. For a level file read
  // again, or a room an editor wants played.
  void RestartLevel();

  void OnCreate() override;  // the touch state starts released
  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;
  void OnPhysicsStep() override;

  // Read-only views for tools and tests; nothing here changes the game. The lists are as
  // collected when the level was built: items and pieces that finish destroy themselves, so
  // after the frame they finished in an entry points at freed memory. Read live objects
  // through level() instead.
  zem::Object* level() const { return _level; }
  const std::vector<Zem_Trash*>& trash() const { return _trash; }
  const std::vector<Zem_Repair*>& repairables() const { return _rep; }
  const std::vector<Zem_Dirty*>& dirty() const { return _dirty; }
  const std::vector<Zem_Wall*>& walls() const { return _walls; }
  std::int32_t trashCount() const { return _trash_cnt; }  // items landed in this level
  zem::Vec3 controlPosition() const { return _control_pos; }
  zem::Vec3 startPosition() const { return _start_pos; }
  // The item being dragged, or nullptr (also once that item is gone).
  Zem_Trash* dragged() const;

 private:
  void StartLevel();
  void OnDrop();
  void OnRepair();
  void OnWin();
  void HintOFF();
  void WallsActive(bool val);
  zem::Routine CR_Help(float time);
  void WashCheck();

  void UpdateControl();
  void SetControlPosition(float x, float y);
  void OnScreenDown();
  void OnScreenUp();
  void VerifyTap();
  void VerifyMove();

  // Every hit along the ray through _control_pos, as the ray cast reports them.
  std::vector<zem::RaycastHit> CastControlRay() const;
  void SetMove(Zem_Trash* item);
  void SetProgress(std::int32_t done, std::int32_t total);
  void ShowStagePanel(const char* line);

  std::string _module = "main";
  zem::Object* _level = nullptr;
  std::vector<Zem_Trash*> _trash;
  std::vector<Zem_Repair*> _rep;
  std::vector<Zem_Dirty*> _dirty;
  std::vector<Zem_Wall*> _walls;
  std::int32_t _trash_cnt = 0;
  zem::CharacterController* _brush = nullptr;

  zem::Vec3 _control_pos{0};
  zem::Vec3 _start_pos{0};
  zem::Ref<Zem_Trash> _move;  // the held item; reads as none once it is gone

  void IDo(const std::string& act);
};
