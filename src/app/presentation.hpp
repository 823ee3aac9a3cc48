#pragma once
// How a run is shown and played: the window (or headless, also when no display is there),
// sound in the window, the link opener, the pictures (stage screenshots and the engine's
// screen captures), the per-stage lines, the autoplay bot, and the frame clock that goes with
// the choice (app/frame_driver.hpp).
//
// With no display the run says so and plays headless: a replay replays, anything else has the
// bot play every level and saves the stage screenshots in <data dir>/screenshots. Headless
// without --autoplay and --frames the bot plays every level too. In the window a test ad
// waits for the player's close and a player's links open in the browser; headless and bot
// runs only record them. Main thread only.
#include <iosfwd>
#include <memory>
#include <string>

#include "app/frame_driver.hpp"
#include "app/game_app.hpp"
#include "app/level_timer.hpp"

namespace zem {
class PictureRenderer;
class Renderer;
class WindowOpening;
}  // namespace zem

namespace zem::app {

class AutoplayBot;
class GameSession;
class Pictures;
class StageShots;

class Presentation {
 public:
  // Before the session: the window (or a headless run's renderer of stage pictures) starts
  // opening now, beside the session's start-up.
  Presentation(const AppOptions& options, std::ostream& out, std::ostream& err);
  ~Presentation();
  Presentation(const Presentation&) = delete;
  Presentation& operator=(const Presentation&) = delete;

  // With the session open: the window or headless, sound, links, pictures and the bot.
  // replaying: a replay (no bot; without a display it replays headless).
  void Open(GameSession& session, bool replaying);

  FrameClock& clock() { return *clock_; }
  // The frame driver's hooks: the bot's end, the level timer, the bot's touches, the debug keys.
  FrameHooks Hooks();

  // After the last frame: waits for the pictures still being written and stops the engine's
  // captures. Returns the first picture that could not be written ("" when all were).
  std::string Close();

  Renderer* window() const { return window_.get(); }
  const LevelTimer& timer() const { return timer_; }
  const AutoplayBot* bot() const { return bot_.get(); }
  // Says where the stage screenshots went, when the run took any.
  void SayWhereShotsAre() const;

 private:
  const AppOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  Engine* engine_ = nullptr;
  std::unique_ptr<PictureRenderer> pictureStart_;
  std::unique_ptr<WindowOpening> windowStart_;
  std::unique_ptr<Renderer> window_;
  std::unique_ptr<Pictures> pictures_;
  std::unique_ptr<StageShots> shots_;
  std::string shotDir_;
  LevelTimer timer_;
  std::unique_ptr<AutoplayBot> bot_;
  std::unique_ptr<FrameClock> clock_;
};

}  // namespace zem::app
