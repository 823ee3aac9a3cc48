/*
 * Ties the bin to the hub's stage and drop events and turns physics contacts into flights of
 * trash. A contact only sends the item on its way through Zem_Trash::Drop; the burst and shake
 * wait for the separate drop event. Subscriptions last from enable to disable, so the two lists
 * must match.
 */
#include "game/objects/zem_box.hpp"

#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/tween/tween.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_trash.hpp"
#include "game/objects/zem_utils.hpp"

void Zem_Box::Describe(zem::data::TypeBuilder<Zem_Box>& t) { t.Field("_PART", &Zem_Box::_PART, zem::data::Required); }

zem::MeshRenderer* Zem_Box::Renderer() const { return object().GetComponent<zem::MeshRenderer>(); }

void Zem_Box::OnEnable() {
  Zem_State::evt_main_start_trash.Subscribe<&Zem_Box::OnStartTrash>(this);
  Zem_State::evt_main_start_move.Subscribe<&Zem_Box::OnStartMove>(this);
  Zem_State::evt_trash_drop.Subscribe<&Zem_Box::OnDrop>(this);
  if (auto* r = Renderer()) r->SetEnabled(false);
}

// Taken at creation, before a landing can shake the scale, so OnDrop has a true size to return to.
void Zem_Box::OnCreate() { restScale_ = transform().localScale(); }

void Zem_Box::OnDisable() {
  Zem_State::evt_main_start_trash.Unsubscribe<&Zem_Box::OnStartTrash>(this);
  Zem_State::evt_main_start_move.Unsubscribe<&Zem_Box::OnStartMove>(this);
  Zem_State::evt_trash_drop.Unsubscribe<&Zem_Box::OnDrop>(this);
}

void Zem_Box::OnStartTrash() {
  if (auto* r = Renderer()) r->SetEnabled(true);
}

void Zem_Box::OnStartMove() { object().Destroy(); }

void Zem_Box::OnDrop() {
  if (_PART) _PART->Play();
  zem::Transform& tf = transform();
  // A landing during the previous shake starts again from the rest scale, so quick landings
  // do not leave the bin drifting away from its size.
  if (zem::Tween::Kill(engine(), &tf) > 0) tf.SetLocalScale(restScale_);
  zem::Tween::ShakeScale(tf, 0.5f, 0.2f, 10, 90.0f, true);
}

void Zem_Box::OnContactBegin(const zem::Contact& contact) {
  if (!_PART) return;
  // Read at contact time and copied into the call, so the arc's end stays fixed even if the effect
  // moves during the flight.
  const zem::Vec3 target = _PART->transform().position();
  Zem_Utils::DoComponentAction<Zem_Trash>(contact.other, [target](Zem_Trash* item) { item->Drop(target); });
}
