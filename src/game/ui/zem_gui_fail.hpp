#pragma once
// The level-failed screen: a plain panel shown and hidden by Zem_GUI.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

class Zem_GUI_fail : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_GUI_fail);
  static void Describe(zem::data::TypeBuilder<Zem_GUI_fail>& t);

  void Show();  // activates its own object
  void Hide();  // deactivates it
};
