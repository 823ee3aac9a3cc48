/*
 * Paints from the brush's current world pose each frame, whatever moved it there, and restores the
 * pose recorded at creation when washing starts.
 */
#include "game/objects/zem_brush.hpp"

#include "engine/core/object.hpp"
#include "game/flow/zem_state.hpp"

void Zem_Brush::OnCreate() {
  _start_pos = transform().position();
  _start_rot = transform().rotation();
}

// A wash stage that starts while the brush is disabled does not reset its pose.
void Zem_Brush::OnEnable() { Zem_State::evt_main_start_wash.Subscribe<&Zem_Brush::OnStartWash>(this); }

void Zem_Brush::OnDisable() { Zem_State::evt_main_start_wash.Unsubscribe<&Zem_Brush::OnStartWash>(this); }

void Zem_Brush::OnStartWash() { transform().SetPose(_start_pos, _start_rot); }

void Zem_Brush::OnFrame() {
  const zem::Transform& tf = transform();
  hitCache.HandleHitPoint(object(), false, 0, 1.0f, tf.position(), tf.rotation());
}
