/*
 * Turns the stage changes that Poll sees into times per level: a working stage starts the clock,
 * Finish stops it and leaves a report pending until the panel has had its time.
 */
#include "app/level_timer.hpp"

#include "game/flow/zem_storage.hpp"

namespace zem::app {

void LevelTimer::Finish(const char* stage, double LevelTimes::*field, double now) {
  // No trash stage has been seen yet, so there is no level to credit.
  if (levels_.empty()) return;
  LevelTimes& lv = levels_.back();
  lv.*field = now - stageStart_;
  done_ = StageDone{lv.level, lv.templ, stage, lv.*field};
  pending_ = true;
  pendingSince_ = now;
  if (onStageEnd) onStageEnd(done_);
}

void LevelTimer::Poll(double now) {
  const Stages stage = Zem_State::stage();
  if (stage != last_) {
    // A panel left before its report was due is still reported, late rather than never.
    if (pending_ && onStageDone) onStageDone(done_);
    pending_ = false;
    switch (stage) {
      case Stages::trash: {
        LevelTimes lv;
        lv.level = int(levels_.size()) + 1;
        lv.templ = Zem_Storage::code ? Zem_Storage::code->current_level : 0;
        levels_.push_back(lv);
        stageStart_ = now;
        break;
      }
      case Stages::move:
      case Stages::wash:
        stageStart_ = now;
        break;
      case Stages::finish_trash:
        Finish("trash", &LevelTimes::trash_s, now);
        break;
      case Stages::finish_move:
        Finish("move", &LevelTimes::move_s, now);
        break;
      case Stages::finish_wash:
      case Stages::win:
        // Going from wash to finish_wash counts the level; a later step to win finds last_ at
        // finish_wash and adds nothing.
        if (last_ == Stages::wash) {  // both come in one step; count the level once
          Finish("wash", &LevelTimes::wash_s, now);
          if (!levels_.empty()) levels_.back().complete = true;
          ++completed_;
        }
        break;
      default:
        break;
    }
    last_ = stage;
  }
  // With a panelWait of 0.8, a stage finished at 12.0 is reported at the first poll from 12.8 on.
  if (pending_ && now - pendingSince_ >= panelWait) {
    pending_ = false;
    if (onStageDone) onStageDone(done_);
  }
}

}  // namespace zem::app
