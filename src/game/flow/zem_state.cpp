/*
 * Turns a module and action pair into a stage change and an event raise. DoAction looks up the
 * current engine's Zem_StateData once and hands it by reference to one of three dispatchers; the
 * main one searches a table, the other two compare against a single string. Handlers run inside
 * the raise, so DoAction returns after they have finished.
 */
#include "game/flow/zem_state.hpp"

#include <array>
#include <string_view>

#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/device/haptics.hpp"

namespace {

struct MainRow {
  std::string_view act;
  Stages stage;
  // A pointer to member, not to an event, so the one static table serves the hub of whichever
  // engine is current.
  zem::Event<> Zem_StateData::*evt;
};

// The "main" vocabulary. Note the two underscores of "finish__wash": that is the action
// the level controller sends, and "finish_wash" is not accepted.
const std::array<MainRow, 7>& MainRows() {
  static const std::array<MainRow, 7> rows{{
      {"start_trash", Stages::trash, &Zem_StateData::main_start_trash},
      {"finish_trash", Stages::finish_trash, &Zem_StateData::main_finish_trash},
      {"start_move", Stages::move, &Zem_StateData::main_start_move},
      {"finish_move", Stages::finish_move, &Zem_StateData::main_finish_move},
      {"start_wash", Stages::wash, &Zem_StateData::main_start_wash},
      {"finish__wash", Stages::finish_wash, &Zem_StateData::main_finish_wash},
      {"start_win", Stages::win, &Zem_StateData::main_start_win},
  }};
  return rows;
}

}  // namespace

Stages Zem_State::stage() {
  zem::Engine* e = zem::StaticEngine();
  return e ? e->State<Zem_StateData>().stage : Stages::start;
}

void Zem_State::DoAction(const std::string& module, const std::string& act) {
  zem::Engine* e = zem::StaticEngine();
  if (!e) {
    zem::Log::Error("Zem_State.DoAction(" + module + ", " + act + "): no engine; nothing is done");
    return;
  }
  // Logged before dispatch, so an outer action appears ahead of the ones its handlers send, and an
  // unknown pair appears before its error line.
  zem::Log::Info("EVT: " + module + ":" + act);
  Zem_StateData& hub = e->State<Zem_StateData>();
  if (module == "main")
    DoMainAction(hub, act);
  else if (module == "trash")
    DoTrashAction(hub, act);
  else if (module == "rep")
    DoRepAction(hub, act);
  else
    zem::Log::Error("НЕИЗВЕСТНЫЙ МОДУЛЬ: " + module + "; ДЕЙСТВИЕ: " + act);
}

void Zem_State::DoMainAction(Zem_StateData& hub, const std::string& act) {
  for (const MainRow& row : MainRows()) {
    // "start_wash" skips four rows, matches the fifth, sets the stage to wash (2) and raises
    // main_start_wash.
    if (row.act != act) continue;
    hub.stage = row.stage;  // handlers already see the new stage
    (hub.*row.evt).Raise();
    // A handler may have sent another main action during the raise, so hub.stage can differ from
    // row.stage by now.
    return;
  }
  zem::Log::Error("НЕИЗВЕСТНОЕ ДЕЙСТВИЕ MAIN: " + act);
}

void Zem_State::DoTrashAction(Zem_StateData& hub, const std::string& act) {
  if (act == "drop")
    hub.trash_drop.Raise();
  else
    zem::Log::Error("НЕИЗВЕСТНЫЙ ДЕЙСТВИЕ TRASH: " + act);
}

void Zem_State::DoRepAction(Zem_StateData& hub, const std::string& act) {
  if (act == "repair")
    hub.rep_repair.Raise();
  else
    zem::Log::Error("НЕИЗВЕСТНЫЙ ДЕЙСТВИЕ REP: " + act);
}

void Zem_State::Vibrate(bool hard) {
  zem::Haptics::Pulse(hard ? zem::HapticPulse::HeavyImpact : zem::HapticPulse::SoftImpact);
}
