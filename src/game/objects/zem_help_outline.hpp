#pragma once
// Keeps its object's outline for one stage: the Outline on the same object is enabled only
// while the hub's stage is _STAGE, and, on a dirt patch, only while the patch is not washed
// yet (its current amount below its target). The outline pass draws every enabled outline
// while the outline renderer is on, so help pulses in the wash stage light up the dirt that
// is left, and nothing of a later stage lights up earlier. Checked when created and every
// frame. Without an Outline on the object it does nothing.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"
#include "game/flow/zem_state.hpp"

class Zem_HelpOutline : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_HelpOutline);
  static void Describe(zem::data::TypeBuilder<Zem_HelpOutline>& t);

  Stages _STAGE = Stages::wash;

  void OnCreate() override { Apply(); }
  void OnFrame() override { Apply(); }

 private:
  void Apply();
};
