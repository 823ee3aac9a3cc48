#pragma once
// Owner of the two result screens, on the level controller's object. Opens and closes them
// (for buttons and code) and announces when the player has finished with one.
#include "engine/core/component.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/event.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Text;
}  // namespace zem

class Zem_GUI_win;
class Zem_GUI_fail;

class Zem_GUI : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_GUI);
  static void Describe(zem::data::TypeBuilder<Zem_GUI>& t);

  // The live instance of the current engine, set when it is created; reads nullptr once that
  // instance is gone.
  static inline zem::StaticRef<Zem_GUI> code;

  Zem_GUI_win* _WIN = nullptr;    // required
  Zem_GUI_fail* _FAIL = nullptr;  // required
  zem::Text* _MONEY = nullptr;    // the overlay's money label (not written)

  zem::Event<> evt_fail_fin;  // after the failed screen has been closed
  zem::Event<> evt_win_fin;   // after the won screen has been closed

  void OnStartFail();     // logs "Start fail", shows the failed screen
  void OnStartWin();      // logs "Start win", shows the won screen
  void OnFinishFail();    // logs "Finish fail", hides the failed screen, raises evt_fail_fin
  void OnFinishWin();     // logs "Finish win", hides the won screen, raises evt_win_fin
  void OnMoneyRefresh();  // no effect

  void OnCreate() override;
};
