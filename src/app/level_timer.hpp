#pragma once
// Watches the hub's stage once per frame and keeps what a run report needs: per level, the
// template played and the game seconds of its three stages. When a stage has finished it
// tells onStageEnd at once, at the first poll after the finish (the stage panel is only
// beginning to open: the moment for a picture of the room); then it waits until the panel
// has been up for `panelWait` (its line has typed out) and reports the stage to onStageDone,
// while the panel is still showing.
#include <functional>
#include <string>
#include <vector>

#include "game/flow/zem_state.hpp"

namespace zem::app {

struct LevelTimes {
  int level = 0;  // 1 for the first level of this run
  int templ = 0;  // template index
  double trash_s = 0, move_s = 0, wash_s = 0;
  bool complete = false;
};

struct StageDone {
  int level = 0;
  int templ = 0;
  std::string stage;   // "trash", "move" or "wash"
  double seconds = 0;  // game seconds the stage took
};

class LevelTimer {
 public:
  // Call once per frame with the game time (seconds).
  void Poll(double now);

  const std::vector<LevelTimes>& levels() const { return levels_; }
  int levelsCompleted() const { return completed_; }

  double panelWait = 0.8;
  std::function<void(const StageDone&)> onStageEnd, onStageDone;

 private:
  void Finish(const char* stage, double LevelTimes::*field, double now);

  Stages last_ = Stages::start;
  std::vector<LevelTimes> levels_;
  int completed_ = 0;
  double stageStart_ = 0;
  bool pending_ = false;
  double pendingSince_ = 0;
  StageDone done_;
};

}  // namespace zem::app
