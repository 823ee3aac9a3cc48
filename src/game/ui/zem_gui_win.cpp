/*
 * Runs the won screen as a routine that counts the figures up and then settles the item's
 * progress. Show starts the routine, which poses the labels and the bar once per frame from
 * _earned, _start_percent and _add_percent. Only its end changes the stored progress, so a count
 * stopped by Hide adds nothing to the item.
 */
#include "game/ui/zem_gui_win.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/ui/ui.hpp"
#include "game/objects/zem_utils.hpp"
#include "game/ui/zem_figures.hpp"

namespace {

// A panel that is not set counts as inactive.
bool ActiveSelf(const zem::Object* o) { return o != nullptr && o->activeSelf(); }

}  // namespace

void Zem_GUI_win::Describe(zem::data::TypeBuilder<Zem_GUI_win>& t) {
  using zem::data::Required;
  t.Field("_ITEM_OPEN_WND", &Zem_GUI_win::_ITEM_OPEN_WND, Required)
      .Field("_BAR_PROGRESS", &Zem_GUI_win::_BAR_PROGRESS, Required)
      .Field("_TXT_PERCENT", &Zem_GUI_win::_TXT_PERCENT, Required)
      .Field("_TXT_ITEM", &Zem_GUI_win::_TXT_ITEM)
      .Field("_PARTS", &Zem_GUI_win::_PARTS, Required)
      .Field("_EARN_WND", &Zem_GUI_win::_EARN_WND, Required)
      .Field("_TXT_EARNED", &Zem_GUI_win::_TXT_EARNED, Required)
      .Field("_BTN_EXIT", &Zem_GUI_win::_BTN_EXIT, Required)
      .Method("Show", &Zem_GUI_win::Show)
      .Method("Hide", &Zem_GUI_win::Hide);
}

void Zem_GUI_win::Show() {
  object().SetActive(true);
  // Reset before the routine starts, because its first step reads _earned at once. Later steps
  // read it afresh, so an amount set after Show is still counted up to.
  _earned = 0;
  if (ActiveSelf(_EARN_WND) || ActiveSelf(_ITEM_OPEN_WND)) StartRoutine(CR_Show(1.0f));
}

void Zem_GUI_win::Hide() { object().SetActive(false); }

zem::Routine Zem_GUI_win::CR_Show(float time) {
  Zem_TimedSteps steps(engine(), time);
  if (_BTN_EXIT) _BTN_EXIT->SetActive(false);
  while (steps.Running()) {
    const float t = steps.Advance();
    if (ActiveSelf(_EARN_WND) && _TXT_EARNED) _TXT_EARNED->text = Zem_Figures::Whole(t * _earned);
    if (ActiveSelf(_ITEM_OPEN_WND)) {
      // With a start of 0.5 and 0.25 to add, t = 0.5 gives 0.625: the label shows "62 %" and the
      // bar fills to 0.625.
      const float p = _start_percent + t * _add_percent;
      if (_TXT_PERCENT) _TXT_PERCENT->text = Zem_Figures::Percent(p);
      if (_BAR_PROGRESS) _BAR_PROGRESS->fillAmount = p;
    }
    co_await zem::NextFrame();
  }
  if (_BTN_EXIT) _BTN_EXIT->SetActive(true);
  if (ActiveSelf(_ITEM_OPEN_WND)) {
    _start_percent += _add_percent;
    // From 0, four openings at 0.25 reach 1. Progress restarts at 0 with no remainder carried
    // over, and it does so before the event, so listeners already read the new value.
    if (_start_percent >= 1) {
      zem::Log::Info("New item opened", &object());
      _start_percent = 0;
      if (_PARTS) _PARTS->Play();
      evt_item_opened.Raise();
    }
  }
}
