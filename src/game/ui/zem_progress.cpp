/*
 * Writes one share to both the bar and its label, skipping whichever is unbound.
 */
#include "game/ui/zem_progress.hpp"

#include "engine/ui/ui.hpp"
#include "game/ui/zem_figures.hpp"

void Zem_Progress::Describe(zem::data::TypeBuilder<Zem_Progress>& t) {
  t.Field("_BAR_PROGRESS", &Zem_Progress::_BAR_PROGRESS, zem::data::Required)
      .Field("_TXT_PERCENT", &Zem_Progress::_TXT_PERCENT, zem::data::Required)
      .Method("SetPercent", &Zem_Progress::SetPercent);
}

void Zem_Progress::SetPercent(float val) {
  if (_BAR_PROGRESS) _BAR_PROGRESS->fillAmount = val;
  // A share of 0.376 reads 37 %, while the bar fills to 0.376.
  if (_TXT_PERCENT) _TXT_PERCENT->text = Zem_Figures::Percent(val);
}

// Overwrites any fill and text set before the start.
void Zem_Progress::OnStart() { SetPercent(0); }
