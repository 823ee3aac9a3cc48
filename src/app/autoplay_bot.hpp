#pragma once
// The autoplay bot: plays levels through the real touch path only. Once before every frame it
// reads the scene (positions, the hub's stage, the next button's rect) and moves one injected
// finger: it presses on a trash item, waits for the lift, steers it over the bin and lets go;
// taps each repairable; sweeps the dirt in strokes placed so that the brush's raised ray lands
// on the patch; and clicks the next button as a pointer would. It never calls game code to
// make progress. When the consent form comes up it accepts it as a player would: it ticks
// the age box, then the agreement box, then presses PLAY. A full-screen ad stops it: headless the ad closes itself, in
// a window the bot presses the ad's close button once it works. It never asks for a rewarded video.
//
// It gives up with a message when a level takes longer than the time limit (game seconds).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/ref.hpp"
#include "game/flow/zem_state.hpp"

namespace zem {
class Engine;
class Object;
}  // namespace zem

class Zem_Main;
class Zem_Trash;

namespace zem::app {

class AdBreak;

class AutoplayBot {
 public:
  // Plays `levels` levels; a level that takes longer than limitSeconds of game time fails the run.
  AutoplayBot(Engine& engine, int levels, double limitSeconds = 240.0);
  ~AutoplayBot();

  // Reads the scene and moves the finger for the coming frame. Call before every frame.
  void BeforeFrame();

  bool done() const { return done_; }
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  int levelsCompleted() const { return completed_; }
  // Plays on until this many levels are complete (lets a finished bot play more).
  void SetLevelGoal(int levels);

  // Seconds of game time the bot leaves a stage panel up before pressing the next button, so
  // that its line has typed out (and a screenshot can be taken).
  static constexpr double kPanelWait = 0.8;

  // Where the finger goes: by default an injected touch. A hand on a real mouse can take its
  // place (tests push the window's mouse events): down, move (pixels, origin bottom-left),
  // up (the pixel is the last one).
  enum class FingerEvent { Down, Move, Up };
  using Finger = std::function<void(FingerEvent, Vec2 pixel)>;
  void SetFinger(Finger finger) { fingerSink_ = std::move(finger); }

 private:
  enum class Phase { Idle, Pressing, Carrying, Tapping, Waiting, Sweeping, Clicking, Closing };

  Zem_Main* FindMain();
  void Fail(const std::string& why);
  void NoteStage(Stages from, Stages to);
  void Trash();
  void Repair();
  void Wash();
  void Panel();
  void FindDialogs();
  bool CloseDialog();
  // True while the consent form is up: the bot taps its way through it.
  bool AcceptConsent();
  // True while a full-screen ad is up or an ad break holds play: the bot lifts its finger and,
  // in a window, closes the ad with its close button.
  bool AdOnScreen();

  void Down(Vec2 pixel);
  void MoveTo(Vec2 pixel);
  void Up();
  Vec2 Screen(Vec3 world) const;
  Vec2 Clamp(Vec2 pixel) const;
  void BuildSweep();

  Engine& engine_;
  int goal_;
  double limit_;
  Zem_Main* main_ = nullptr;
  Ref<AdBreak> adBreak_;
  Stages last_ = Stages::start;
  double now_ = 0;
  double idleSince_ = 0;  // when the bot last waited for a level to start
  double levelStart_ = -1, phaseStart_ = 0, panelSince_ = 0;
  int level_ = 0;  // levels started, for messages
  int templ_ = 0;
  bool done_ = false;
  std::string failure_;
  int completed_ = 0;

  Finger fingerSink_;
  Phase phase_ = Phase::Idle;
  bool fingerDown_ = false;
  Vec2 finger_{0, 0};
  int frames_ = 0;
  int attempts_ = 0;
  int edgeFrames_ = 0;
  Object* target_ = nullptr;  // the repairable being tapped
  std::vector<Vec3> sweep_;   // world points of the current wash pass
  std::size_t sweepAt_ = 0;
  // The service dialogs that can come up over the game, found at the first frame.
  bool dialogsFound_ = false;
  std::vector<Ref<Component>> dialogs_;
  int dialogFrames_ = 0;        // frames the finger has held a dialog's cancel button
  double dialogReleased_ = -1;  // when it let go of it (the dialog is fading out)
  Ref<Component> privacy_;      // the privacy pages (VorbelPrivacyUI), found at the first frame
  int consentFrames_ = 0;       // frames since the last press on the consent form began
  int consentTaps_ = 0;
};

}  // namespace zem::app
