#pragma once
// The level-won screen. Every opening counts its figures up over one second (the earnings
// label and the item-unlock bar, each only while its panel is active by its own flag) with
// the exit button hidden; every opening with the item panel active adds a quarter to the
// item, and the opening that completes it logs "New item opened", plays the particles and
// raises evt_item_opened. The item progress lives in memory only.
#include "engine/core/component.hpp"
#include "engine/core/event.hpp"
#include "engine/core/routine.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Image;
class Object;
class ParticleSystem;
class Text;
}  // namespace zem

class Zem_GUI_win : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_GUI_win);
  static void Describe(zem::data::TypeBuilder<Zem_GUI_win>& t);

  zem::Object* _ITEM_OPEN_WND = nullptr;  // required: item panel; its own flag turns the item bar on
  zem::Image* _BAR_PROGRESS = nullptr;    // required: item bar
  zem::Text* _TXT_PERCENT = nullptr;      // required: item percentage label
  zem::Text* _TXT_ITEM = nullptr;         // the item's caption (scene text, never written here)
  zem::ParticleSystem* _PARTS = nullptr;  // required: played when an item completes
  zem::Object* _EARN_WND = nullptr;       // required: earnings panel; its own flag turns the counter on
  zem::Text* _TXT_EARNED = nullptr;       // required: earnings label
  zem::Object* _BTN_EXIT = nullptr;       // required: hidden while the figures count

  float _start_percent = 0;    // item progress before this opening, 0 to below 1
  float _add_percent = 0.25f;  // item progress per opening
  float _earned = 0;           // what the earnings label counts up to (0 at every opening)

  zem::Event<> evt_item_opened;

  // Activates the screen and, when either panel is active by its own flag, starts a count of
  // 1 s beside any count already running. Counts stop when the screen is hidden.
  void Show();
  void Hide();

  // The count: first step at once, one step per frame, end action on the step after the
  // remaining time reached 0 (at once for a time of 0).
  zem::Routine CR_Show(float time);
};
