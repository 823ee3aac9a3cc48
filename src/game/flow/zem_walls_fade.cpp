/*
 * Builds a drawn copy of the walls that are already inactive when the wash event arrives, then
 * fades and sinks it frame by frame. OnStartWash fills pieces_ with each copy's starting values,
 * OnFrame computes from those, and End drops everything.
 */
#include "game/flow/zem_walls_fade.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_markers.hpp"

namespace {

constexpr float kSink = 0.6f;  // world units the copy goes down while it fades

// Whether o and every object up to (and with) top are active by their own flags: what the
// wall drew before it was switched off.
bool ShownUnder(const zem::Object& o, const zem::Object& top) {
  for (const zem::Object* p = &o; p; p = p->parent()) {
    // The flag of top itself is ignored, because the wall is already off by this point; a hidden
    // child below it still rules its renderer out.
    if (!p->activeSelf() && p != &top) return false;
    if (p == &top) return true;
  }
  return false;
}

}  // namespace

void Zem_WallsFade::Describe(zem::data::TypeBuilder<Zem_WallsFade>& t) { t.Field("_TIME", &Zem_WallsFade::_TIME); }

void Zem_WallsFade::OnEnable() { Zem_State::evt_main_start_wash.Subscribe<&Zem_WallsFade::OnStartWash>(this); }

void Zem_WallsFade::OnDisable() {
  Zem_State::evt_main_start_wash.Unsubscribe<&Zem_WallsFade::OnStartWash>(this);
  End();
}

void Zem_WallsFade::OnStartWash() {
  End();
  // Written as a negation so that NaN is turned away too.
  if (!(_TIME > 0) || !std::isfinite(_TIME)) return;
  const Zem_Main* main = object().GetComponent<Zem_Main>();
  if (!main || !main->level() || !main->level()->IsAlive()) return;
  zem::Engine& e = engine();
  zem::Object* copy = nullptr;
  for (Zem_Wall* wall : main->level()->GetComponentsInChildren<Zem_Wall>(true)) {
    zem::Object& w = wall->object();
    if (!w.IsAlive() || w.activeSelf()) continue;  // still standing: nothing to fade
    for (zem::MeshRenderer* r : w.GetComponentsInChildren<zem::MeshRenderer>(true)) {
      if (!r->enabled() || !ShownUnder(r->object(), w)) continue;
      // Created on the first visible renderer, so a level with nothing to fade leaves copy_ empty
      // and OnFrame returns early.
      if (!copy) copy = &e.CreateObject("Walls Fading");
      zem::Object& piece = e.CreateObject(r->object().name(), copy);
      zem::Transform& from = r->object().transform();
      piece.transform().SetPose(from.position(), from.rotation());
      // The parent is a fresh top-level object, so the wall's world scale is used as the local
      // scale.
      piece.transform().SetLocalScale(from.lossyScale());
      auto& m = piece.AddComponent<zem::MeshRenderer>();
      m.mesh = r->mesh;
      m.shape = r->shape;
      m.material = r->material;
      m.material.transparent = true;
      m.castShadows = false;
      m.castOutline = false;
      piece.SetLayer(r->object().layer());
      pieces_.push_back({&m, r->material.color.w, from.position().y});
    }
  }
  copy_ = copy;
  elapsed_ = 0;
}

void Zem_WallsFade::OnFrame() {
  zem::Object* copy = copy_.Get();
  if (!copy) return;
  elapsed_ += engine().clock().deltaTime;
  const float t = std::clamp(elapsed_ / _TIME, 0.0f, 1.0f);
  if (t >= 1) {
    End();
    return;
  }
  // With _TIME 0.4 and 0.1 s elapsed, t is 0.25 and k is 0.84375: the piece keeps about 84% of its
  // own alpha and has sunk 0.09375 units.
  const float k = 1 - t * t * (3 - 2 * t);  // smooth step down
  for (Piece& p : pieces_) {
    zem::MeshRenderer* m = p.renderer.Get();
    if (!m) continue;
    m->material.color.w = p.alpha * k;
    zem::Transform& tr = m->object().transform();
    zem::Vec3 at = tr.position();
    // Measured from the recorded height, not the current one, so the sink does not add up from
    // frame to frame.
    at.y = p.height - kSink * (1 - k);
    tr.SetPosition(at);
  }
}

// Does nothing harmful when no copy exists, so its callers need not check first.
void Zem_WallsFade::End() {
  if (zem::Object* c = copy_.Get()) c->Destroy();
  copy_ = nullptr;
  pieces_.clear();
}
