/*
 * Stops and plays the particle system beside it on two hub events, which it follows only while
 * enabled.
 */
#include "game/objects/zem_part_level.hpp"

#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "game/flow/zem_state.hpp"

void Zem_PartLevel::OnEnable() {
  Zem_State::evt_main_start_trash.Subscribe<&Zem_PartLevel::OnStartTrash>(this);
  Zem_State::evt_main_start_win.Subscribe<&Zem_PartLevel::OnStartWin>(this);
}

// Mirrors OnEnable pair for pair; a subscription left behind would let the hub go on calling a
// disabled component.
void Zem_PartLevel::OnDisable() {
  Zem_State::evt_main_start_trash.Unsubscribe<&Zem_PartLevel::OnStartTrash>(this);
  Zem_State::evt_main_start_win.Unsubscribe<&Zem_PartLevel::OnStartWin>(this);
}

void Zem_PartLevel::OnStartTrash() {
  if (auto* p = object().GetComponent<zem::ParticleSystem>()) p->Stop();
}

void Zem_PartLevel::OnStartWin() {
  if (auto* p = object().GetComponent<zem::ParticleSystem>()) p->Play();
}
