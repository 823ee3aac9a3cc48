#pragma once
// The restored room, whole: when a level is won ("start_win") the walls that the wash stage
// put away come back, rising out of the floor over _TIME seconds, so the level-complete
// panel shows the room as it was meant to be. It sits on the level controller's object and
// takes the walls the controller collected for the level.
#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

class Zem_WallsBack : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_WallsBack);
  static void Describe(zem::data::TypeBuilder<Zem_WallsBack>& t);

  float _TIME = 0.45f;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnStartWin();
};
