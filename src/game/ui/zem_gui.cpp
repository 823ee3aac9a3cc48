/*
 * Passes button actions and code calls on to the two result screens. A start handler shows its
 * screen; the matching finish handler hides it and then raises an event for whoever carries the
 * game on.
 */
#include "game/ui/zem_gui.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"
#include "game/ui/zem_gui_fail.hpp"
#include "game/ui/zem_gui_win.hpp"

void Zem_GUI::Describe(zem::data::TypeBuilder<Zem_GUI>& t) {
  t.Field("_WIN", &Zem_GUI::_WIN, zem::data::Required)
      .Field("_FAIL", &Zem_GUI::_FAIL, zem::data::Required)
      .Field("_MONEY", &Zem_GUI::_MONEY)
      .Method("OnStartFail", &Zem_GUI::OnStartFail)
      .Method("OnStartWin", &Zem_GUI::OnStartWin)
      .Method("OnFinishFail", &Zem_GUI::OnFinishFail)
      .Method("OnFinishWin", &Zem_GUI::OnFinishWin)
      .Method("OnMoneyRefresh", &Zem_GUI::OnMoneyRefresh);
}

void Zem_GUI::OnCreate() { code.Set(engine(), this); }

void Zem_GUI::OnStartFail() {
  zem::Log::Info("Start fail", &object());
  if (_FAIL) _FAIL->Show();
}

void Zem_GUI::OnStartWin() {
  zem::Log::Info("Start win", &object());
  if (_WIN) _WIN->Show();
}

// The screen is hidden before the event is raised, so listeners find it closed. The event goes out
// even when _FAIL is null, so the flow does not stall on a screen that was not set.
void Zem_GUI::OnFinishFail() {
  zem::Log::Info("Finish fail", &object());
  if (_FAIL) _FAIL->Hide();
  evt_fail_fin.Raise();
}

void Zem_GUI::OnFinishWin() {
  zem::Log::Info("Finish win", &object());
  if (_WIN) _WIN->Hide();
  evt_win_fin.Raise();
}

void Zem_GUI::OnMoneyRefresh() {}
