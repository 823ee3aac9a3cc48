#pragma once
// The game state hub: the current stage and the switchboard of the game's components. A
// component never calls another to report progress; it sends a module and an action to
// DoAction, which logs the pair, sets the stage for "main" actions and raises the matching
// event inside the sender's call. Everything here is static to its callers; the stage and the
// subscriber lists belong to the current engine (a new engine starts at `start` with no
// subscribers), and with no engine a call logs one error line and does nothing.
//
// Subscribing (owner-bound, removed again with the same owner and method):
//   Zem_State::evt_trash_drop.Subscribe<&Zem_Box::OnDrop>(this);     // in OnEnable
//   Zem_State::evt_trash_drop.Unsubscribe<&Zem_Box::OnDrop>(this);   // in OnDisable
// A raise calls the handlers subscribed when it began, in subscription order; handlers may
// subscribe, unsubscribe and send further actions, and a nested send completes (its own
// event included) before the outer raise goes on. Main thread only.
#include <cstdint>
#include <string>

#include "engine/core/engine_static.hpp"
#include "engine/core/event.hpp"

// Game stages. The values are fixed: other code and saved analytics refer to them.
enum class Stages : std::int32_t {
  trash = 0,         // loose items are dragged into the bin ("start_trash")
  move = 1,          // broken furniture is tapped ("start_move")
  wash = 2,          // dirt is brushed away ("start_wash")
  finish_trash = 3,  // trash stage done, waiting for the next button ("finish_trash")
  finish_move = 4,   // repair stage done, waiting for the next button ("finish_move")
  finish_wash = 5,   // wash stage done ("finish__wash")
  start = 6,         // before the first level has started
  run = 7,           // declared, never entered
  moving = 8,        // declared, never entered
  win = 9,           // level complete, waiting for the next button ("start_win")
  fail = 10,         // declared, never entered
};

// The hub's state in one engine.
struct Zem_StateData {
  Stages stage = Stages::start;
  zem::Event<> trash_drop, rep_repair, main_start_trash, main_start_move, main_start_wash, main_finish_trash,
      main_finish_move, main_finish_wash, main_start_win;
};

class Zem_State {
 public:
  Zem_State() = delete;

  // Logs "EVT: <module>:<act>" and dispatches to the module. Unknown modules and actions
  // write one error line and change nothing. Matching is exact and case-sensitive.
  static void DoAction(const std::string& module, const std::string& act);

  // The current stage; `start` until the first "main" stage action.
  static Stages stage();

  // One haptic impact pulse: heavy when hard, soft otherwise. No vibration fallback.
  static void Vibrate(bool hard);

  template <auto M>
  using HubEvent = zem::StaticEvent<Zem_StateData, M>;
  static inline HubEvent<&Zem_StateData::trash_drop> evt_trash_drop;                // "trash" / "drop"
  static inline HubEvent<&Zem_StateData::rep_repair> evt_rep_repair;                // "rep" / "repair"
  static inline HubEvent<&Zem_StateData::main_start_trash> evt_main_start_trash;    // "main" / "start_trash"
  static inline HubEvent<&Zem_StateData::main_start_move> evt_main_start_move;      // "main" / "start_move"
  static inline HubEvent<&Zem_StateData::main_start_wash> evt_main_start_wash;      // "main" / "start_wash"
  static inline HubEvent<&Zem_StateData::main_finish_trash> evt_main_finish_trash;  // "main" / "finish_trash"
  static inline HubEvent<&Zem_StateData::main_finish_move> evt_main_finish_move;    // "main" / "finish_move"
  static inline HubEvent<&Zem_StateData::main_finish_wash> evt_main_finish_wash;    // "main" / "finish__wash"
  static inline HubEvent<&Zem_StateData::main_start_win> evt_main_start_win;        // "main" / "start_win"

 private:
  static void DoMainAction(Zem_StateData& hub, const std::string& act);
  static void DoTrashAction(Zem_StateData& hub, const std::string& act);
  static void DoRepAction(Zem_StateData& hub, const std::string& act);
};
