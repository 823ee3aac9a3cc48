#pragma once
// The HUD's level number: when a level starts ("start_trash") the Text on its object reads
// "LEVEL <n>", n the rooms the player has completed plus one, from the save data: it goes on
// counting when the level list wraps to its first template (the analytics level numbers,
// the template index plus one, start again there). Without a Text it does nothing.
#include <string>

#include "engine/core/component.hpp"

class Zem_LevelLabel : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_LevelLabel);

  // "LEVEL 3" after two completed rooms; a negative count reads as the first level.
  static std::string Label(int roomsCompleted);

  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnStartTrash();
};
