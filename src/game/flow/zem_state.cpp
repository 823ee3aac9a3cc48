#include "game/flow/zem_state.hpp"

#include <array>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/device/haptics.hpp"

namespace {

struct MainRow {
  std::string_view act;
  Stages stage;
  zem::Event<>* evt;
};

// The "main" vocabulary. Note the two underscores of "finish__wash": that is the action
// the level controller sends, and "finish_wash" is not accepted.
const std::array<MainRow, 7>& MainRows() {
  static const std::array<MainRow, 7> rows{{
      {"start_trash", Stages::trash, &Zem_State::evt_main_start_trash},
      {"finish_trash", Stages::finish_trash, &Zem_State::evt_main_finish_trash},
      {"start_move", Stages::move, &Zem_State::evt_main_start_move},
      {"finish_move", Stages::finish_move, &Zem_State::evt_main_finish_move},
      {"start_wash", Stages::wash, &Zem_State::evt_main_start_wash},
      {"finish__wash", Stages::finish_wash, &Zem_State::evt_main_finish_wash},
      {"start_win", Stages::win, &Zem_State::evt_main_start_win},
  }};
  return rows;
}

}  // namespace

void Zem_State::DoAction(const std::string& module, const std::string& act) {
  zem::Log::Info("EVT: " + module + ":" + act);
  if (module == "main")
    DoMainAction(act);
  else if (module == "trash")
    DoTrashAction(act);
  else if (module == "rep")
    DoRepAction(act);
  else
    zem::Log::Error("НЕИЗВЕСТНЫЙ МОДУЛЬ: " + module + "; ДЕЙСТВИЕ: " + act);
}

void Zem_State::DoMainAction(const std::string& act) {
  for (const MainRow& row : MainRows()) {
    if (row.act != act) continue;
    _stage = row.stage;  // handlers already see the new stage
    row.evt->Raise();
    return;
  }
  zem::Log::Error("НЕИЗВЕСТНОЕ ДЕЙСТВИЕ MAIN: " + act);
}

void Zem_State::DoTrashAction(const std::string& act) {
  if (act == "drop")
    evt_trash_drop.Raise();
  else
    zem::Log::Error("НЕИЗВЕСТНЫЙ ДЕЙСТВИЕ TRASH: " + act);
}

void Zem_State::DoRepAction(const std::string& act) {
  if (act == "repair")
    evt_rep_repair.Raise();
  else
    zem::Log::Error("НЕИЗВЕСТНЫЙ ДЕЙСТВИЕ REP: " + act);
}

void Zem_State::Vibrate(bool hard) {
  zem::Haptics::Pulse(hard ? zem::HapticPulse::HeavyImpact : zem::HapticPulse::SoftImpact);
}

void Zem_State::Reset() {
  _stage = Stages::start;
  for (zem::Event<>* e : {&evt_trash_drop, &evt_rep_repair, &evt_main_start_trash, &evt_main_start_move,
                          &evt_main_start_wash, &evt_main_finish_trash, &evt_main_finish_move,
                          &evt_main_finish_wash, &evt_main_start_win})
    e->Clear();
}
