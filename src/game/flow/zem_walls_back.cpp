/*
 * On the win event, switches the level's inactive walls back on and tweens each one's height from
 * a sliver up to the scale it had.
 */
#include "game/flow/zem_walls_back.hpp"

#include <cmath>

#include "engine/core/object.hpp"
#include "engine/tween/tween.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_markers.hpp"

void Zem_WallsBack::Describe(zem::data::TypeBuilder<Zem_WallsBack>& t) { t.Field("_TIME", &Zem_WallsBack::_TIME); }

void Zem_WallsBack::OnEnable() { Zem_State::evt_main_start_win.Subscribe<&Zem_WallsBack::OnStartWin>(this); }

void Zem_WallsBack::OnDisable() { Zem_State::evt_main_start_win.Unsubscribe<&Zem_WallsBack::OnStartWin>(this); }

void Zem_WallsBack::OnStartWin() {
  const Zem_Main* main = object().GetComponent<Zem_Main>();
  if (!main || !main->level() || !main->level()->IsAlive()) return;
  // The level's walls, found again: the controller's list is as it was when the level began.
  for (Zem_Wall* wall : main->level()->GetComponentsInChildren<Zem_Wall>(true)) {
    zem::Object& o = wall->object();
    if (!o.IsAlive() || o.activeSelf()) continue;
    zem::Transform& t = o.transform();
    zem::Tween::Kill(engine(), &t);
    const zem::Vec3 full = t.localScale();
    // Flattened before SetActive, so the wall does not appear at full height first. Only y
    // shrinks: a y scale of 2 starts at 0.04. OutBack then overshoots the full scale slightly
    // before settling on it.
    t.SetLocalScale({full.x, full.y * 0.02f, full.z});
    o.SetActive(true);
    zem::Tween::ScaleTo(t, full, std::isfinite(_TIME) ? _TIME : 0.0f, zem::Ease::OutBack);
  }
}
