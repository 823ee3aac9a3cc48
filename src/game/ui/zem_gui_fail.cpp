/*
 * Switches the component's own object on and off, and registers both calls by name for data
 * binding.
 */
#include "game/ui/zem_gui_fail.hpp"

#include "engine/core/object.hpp"

void Zem_GUI_fail::Describe(zem::data::TypeBuilder<Zem_GUI_fail>& t) {
  t.Method("Show", &Zem_GUI_fail::Show).Method("Hide", &Zem_GUI_fail::Hide);
}

void Zem_GUI_fail::Show() { object().SetActive(true); }

void Zem_GUI_fail::Hide() { object().SetActive(false); }
