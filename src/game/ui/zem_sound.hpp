#pragma once
// The game's sound effects, made by code when the component is created (nothing is read from
// disk) and played through the engine's audio back-end: a pop when an item is picked up (its
// lift has ended), a thump and a ding when an item lands in the bin, a sparkle when a repair
// ends, a chime when a stage is complete, a fanfare when the level is won, a scrubbing loop
// while the brush cleans (_BRUSH_FX), and a tick for button presses (Click, bound in the
// scene to each button's press list). It sits on the level controller's object, whose held
// item it watches. With a silent back-end (headless, muted) the clips are named but empty.
#include <future>
#include <string>

#include "engine/audio/audio.hpp"
#include "engine/core/component.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"

class Zem_BrushFx;
class Zem_Trash;

class Zem_Sound : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Sound);
  static void Describe(zem::data::TypeBuilder<Zem_Sound>& t);

  Zem_BrushFx* _BRUSH_FX = nullptr;  // optional: no scrubbing loop without it
  float _VOLUME = 1.0f;

  // Clip names, as the null back-end records them.
  static constexpr const char* kClick = "click";
  static constexpr const char* kPickUp = "pick-up";
  static constexpr const char* kLanding = "bin landing";
  static constexpr const char* kRepair = "repair";
  static constexpr const char* kStage = "stage complete";
  static constexpr const char* kWin = "level win";
  static constexpr const char* kScrub = "scrub";

  // The clip of that name, made as the component makes it (for tests and tools).
  static zem::audio::Clip Make(const std::string& name);

  void Click();

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

 private:
  void OnDrop();
  void OnRepair();
  void OnStage();
  void OnWin();
  struct Clips {
    zem::audio::ClipRef click, pickUp, landing, repair, stage, win, scrub;
  };
  void Play(zem::audio::ClipRef Clips::*clip, float volume = 1);
  void MakeClips();
  const Clips& clips();  // the clips being made, once they are

  Clips clips_;
  std::future<Clips> making_;
  zem::audio::VoiceId scrubVoice_ = 0;
  bool audible_ = false;        // the clips were made for an audible back-end
  zem::Ref<Zem_Trash> lifted_;  // the item whose pick-up was heard
};
