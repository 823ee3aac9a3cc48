#pragma once
// The game's sound effects, made by code when the component is created (nothing is read from
// disk) and played through the engine's audio back-end: a pop when an item is picked up (its
// lift has ended), a thump and a ding when an item lands in the bin, a sparkle when a repair
// ends, a chime when a stage is complete, a fanfare when the level is won, a scrubbing loop
// while the brush cleans (_BRUSH_FX), and a tick for button presses (Click, bound in the
// scene to each button's press list). It sits on the level controller's object, whose held
// item it watches. With a silent back-end (headless, muted) the clips are named but empty.
//
// Music: a quiet loop of a few seconds (soft chords, a bass and a plucked arpeggio), made with
// the effects, plays under them at _MUSIC_VOLUME from the moment it is ready, for as long as
// the component is enabled. The M key switches it off and on again (not while a text field
// has the keyboard). A silent back-end gets no music at all.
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
  float _VOLUME = 1.0f;              // every sound
  float _MUSIC_VOLUME = 0.3f;        // the music, under _VOLUME

  // Clip names, as the null back-end records them.
  static constexpr const char* kClick = "click";
  static constexpr const char* kPickUp = "pick-up";
  static constexpr const char* kLanding = "bin landing";
  static constexpr const char* kRepair = "repair";
  static constexpr const char* kStage = "stage complete";
  static constexpr const char* kWin = "level win";
  static constexpr const char* kScrub = "scrub";
  static constexpr const char* kMusic = "music";

  // The clip of that name, made as the component makes it (for tests and tools).
  static zem::audio::Clip Make(const std::string& name);

  void Click();
  // The music on or off (the M key); on at the start.
  void SetMusic(bool on);
  bool musicOn() const { return musicOn_; }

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
    zem::audio::ClipRef click, pickUp, landing, repair, stage, win, scrub, music;
  };
  void Play(zem::audio::ClipRef Clips::*clip, float volume = 1);
  void MakeClips();
  const Clips& clips();  // the clips being made, once they are
  bool clipsReady() const;
  void RunMusic();

  Clips clips_;
  std::future<Clips> making_;
  zem::audio::VoiceId scrubVoice_ = 0;
  zem::audio::VoiceId musicVoice_ = 0;
  bool musicOn_ = true;
  bool audible_ = false;        // the clips were made for an audible back-end
  zem::Ref<Zem_Trash> lifted_;  // the item whose pick-up was heard
};
