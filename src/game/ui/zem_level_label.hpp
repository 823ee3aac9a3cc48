#pragma once
// The HUD's level number: when a level starts ("start_trash") the Text on its object reads
// "LEVEL <n>", n the template index of the level being played plus one (the number the
// level's analytics report), from the save data. Without a Text it does nothing.
#include <string>

#include "engine/core/component.hpp"

class Zem_LevelLabel : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_LevelLabel);

  // "LEVEL 3" for the template index 2; a negative index reads as the first level, as it plays.
  static std::string Label(int templateIndex);

  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnStartTrash();
};
