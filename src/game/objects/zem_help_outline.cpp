/*
 * Compares the hub's stage with _STAGE and, on a dirt patch, the washed amount with its target,
 * then passes the result to the Outline beside it.
 */
#include "game/objects/zem_help_outline.hpp"

#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "game/objects/zem_dirty.hpp"

void Zem_HelpOutline::Describe(zem::data::TypeBuilder<Zem_HelpOutline>& t) {
  t.EnumField("_STAGE", &Zem_HelpOutline::_STAGE,
              {{"trash", Stages::trash}, {"move", Stages::move}, {"wash", Stages::wash}}, zem::data::Required);
}

void Zem_HelpOutline::Apply() {
  auto* outline = object().GetComponent<zem::Outline>();
  if (!outline) return;
  bool on = Zem_State::stage() == _STAGE;
  if (on)
    if (auto* dirt = object().GetComponent<Zem_Dirty>()) on = dirt->GetCurrent() < dirt->GetTarget();
  // Written only on a change, so a settled outline gets no call each frame.
  if (outline->enabled() != on) outline->SetEnabled(on);
}
