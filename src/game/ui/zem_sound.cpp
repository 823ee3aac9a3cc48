#include "game/ui/zem_sound.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include "engine/audio/synth.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_main.hpp"
#include "game/flow/zem_state.hpp"
#include "game/objects/zem_brush_fx.hpp"
#include "game/objects/zem_trash.hpp"

namespace {

using zem::audio::Clip;
using zem::audio::synth::Add;
using zem::audio::synth::Noise;
using zem::audio::synth::Tone;
using zem::audio::synth::Wave;

// Equal temperament, where 12 semitones double the frequency: 3 gives about 523 Hz (C5) and 15
// gives twice that (C6).
float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, float(semitonesFromA4) / 12.0f); }

Tone Bell(float hz, float seconds, float gain, float decay) {
  Tone t;
  // Equal ends keep the pitch level, unlike the sweeps used for the pick-up and the thump.
  t.from = t.to = hz;
  t.seconds = seconds;
  t.attack = 0.004f;
  t.decay = decay;
  t.gain = gain;
  t.harmonics = 0.35f;
  return t;
}

}  // namespace

Clip Zem_Sound::Make(const std::string& name) {
  namespace s = zem::audio::synth;
  Clip c;
  if (name == kClick) {
    c = s::Silence(name, 0.06f);
    Tone t = Bell(1750, 0.05f, 0.5f, 0.012f);
    t.harmonics = 0.1f;
    Add(c, 0, t);
    Add(c, 0, Noise{.seconds = 0.02f, .highpass = 2500, .decay = 0.004f, .gain = 0.25f});
  } else if (name == kPickUp) {
    c = s::Silence(name, 0.16f);
    Add(c, 0,
        Tone{.from = 320,
             .to = 880,
             .seconds = 0.14f,
             .attack = 0.01f,
             .decay = 0.07f,
             .gain = 0.6f,
             .wave = Wave::Triangle});
  } else if (name == kLanding) {
    c = s::Silence(name, 0.6f);
    Add(c, 0, Tone{.from = 150, .to = 55, .seconds = 0.18f, .attack = 0.002f, .decay = 0.06f, .gain = 0.9f});  // thump
    Add(c, 0, Noise{.seconds = 0.12f, .lowpass = 1800, .decay = 0.03f, .gain = 0.35f, .seed = 3});             // rattle
    Add(c, 0.04f, Bell(Note(15), 0.5f, 0.35f, 0.16f));                                                         // C6
    Add(c, 0.04f, Bell(Note(22), 0.45f, 0.18f, 0.12f));                                                        // G6
  } else if (name == kRepair) {
    c = s::Silence(name, 0.7f);
    Add(c, 0,
        Noise{.seconds = 0.25f,
              .lowpass = 4000,
              .highpass = 600,
              .attack = 0.08f,
              .decay = 0.06f,
              .gain = 0.25f,
              .seed = 7});                 // whoosh
    const int notes[] = {15, 19, 22, 27};  // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i) Add(c, 0.08f + 0.055f * float(i), Bell(Note(notes[i]), 0.4f, 0.3f, 0.12f));
  } else if (name == kStage) {
    c = s::Silence(name, 0.9f);
    Add(c, 0, Bell(Note(10), 0.6f, 0.4f, 0.2f));       // G5
    Add(c, 0.14f, Bell(Note(15), 0.7f, 0.45f, 0.3f));  // C6
  } else if (name == kWin) {
    c = s::Silence(name, 1.8f);
    const int notes[] = {3, 7, 10, 15};  // C5 E5 G5 C6
    for (int i = 0; i < 3; ++i) Add(c, 0.13f * float(i), Bell(Note(notes[i]), 0.3f, 0.35f, 0.12f));
    Tone last = Bell(Note(notes[3]), 1.4f, 0.45f, 0.55f);
    last.vibrato = 0.15f;
    Add(c, 0.39f, last);
    Add(c, 0.39f, Bell(Note(notes[3] - 5), 1.3f, 0.25f, 0.5f));  // G5 under it
    Add(c, 0.39f, Bell(Note(notes[3] - 9), 1.3f, 0.2f, 0.5f));   // E5
    Add(c, 0.4f,
        Noise{.seconds = 1.0f,
              .highpass = 5000,
              .attack = 0.2f,
              .decay = 0.35f,
              .gain = 0.08f,
              .tremolo = 11,
              .seed = 11});  // shimmer
  } else if (name == kScrub) {
    c = s::Silence(name, 1.25f);
    // Strokes of the bristles over a low bubbling; held, not decaying.
    Add(c, 0,
        Noise{.seconds = 1.25f,
              .lowpass = 3200,
              .highpass = 900,
              .attack = 0,
              .decay = 0,
              .gain = 0.5f,
              .tremolo = 8,
              .seed = 5});
    Add(c, 0, Noise{.seconds = 1.25f, .lowpass = 700, .decay = 0, .gain = 0.2f, .seed = 9});
    s::MakeLoop(c, 0.25f);
  } else if (name == kMusic) {
    // 100 beats a minute, a beat a chord: C, A minor, F, G. The tails of the last chord ring
    // on into the first (Wrap), so the loop has no seam. Short: the window keeps it twice
    // (these samples and the device's copy) for the whole run.
    constexpr float kBeat = 0.6f, kLoop = 4 * kBeat;
    c = s::Silence(name, kLoop + 1.2f);
    const int chords[4][3] = {{-9, -5, -2}, {-12, -9, -5}, {-16, -12, -9}, {-14, -10, -7}};
    for (int k = 0; k < 4; ++k) {
      const float at = float(k) * kBeat;
      for (int n : chords[k])  // the pad
        Add(c, at,
            Tone{.from = Note(n), .to = Note(n), .seconds = 1.0f, .attack = 0.15f, .decay = 0.45f, .gain = 0.12f});
      const float root = Note(chords[k][0] - 12);  // the bass
      Add(c, at,
          Tone{.from = root,
               .to = root,
               .seconds = 1.15f,
               .attack = 0.02f,
               .decay = 0.5f,
               .gain = 0.28f,
               .wave = Wave::Triangle});
      const int arpeggio[2] = {k % 2 ? 2 : 0, 1};  // eighths an octave up
      for (int i = 0; i < 2; ++i) {
        Tone pluck = Bell(Note(chords[k][arpeggio[i]] + 12), 0.55f, 0.11f, 0.16f);
        pluck.harmonics = 0.2f;
        Add(c, at + float(i) * kBeat / 2, pluck);
      }
    }
    s::Wrap(c, kLoop);
  } else {
    c.name = name;
    return c;
  }
  s::Normalize(c, name == kScrub ? 0.35f : name == kClick ? 0.4f : name == kMusic ? 0.5f : 0.8f);
  return c;
}

void Zem_Sound::Describe(zem::data::TypeBuilder<Zem_Sound>& t) {
  t.Field("_BRUSH_FX", &Zem_Sound::_BRUSH_FX)
      .Field("_VOLUME", &Zem_Sound::_VOLUME)
      .Field("_MUSIC_VOLUME", &Zem_Sound::_MUSIC_VOLUME)
      .Method("Click", &Zem_Sound::Click);
}

void Zem_Sound::OnCreate() { MakeClips(); }

void Zem_Sound::MakeClips() {
  // Made only when they can be heard: a silent run costs nothing. A back-end chosen later
  // (the window opens after the scene) gets them at the next frame, made on a thread of their
  // own (a few tens of milliseconds of synthesis the first frames need not wait for).
  const bool audible = zem::audio::Audio::Of(engine()).audible();
  if ((clips_.click || making_.valid()) && audible == audible_) return;
  audible_ = audible;
  musicVoice_ = 0;  // a voice of the back-end before
  auto make = [](bool audible) {
    auto one = [audible](const char* name) {
      if (audible) return std::make_shared<const Clip>(Make(name));
      Clip named;
      named.name = name;
      return std::make_shared<const Clip>(std::move(named));
    };
    Clips c;
    c.click = one(kClick);
    c.pickUp = one(kPickUp);
    c.landing = one(kLanding);
    c.repair = one(kRepair);
    c.stage = one(kStage);
    c.win = one(kWin);
    c.scrub = one(kScrub);
    c.music = one(kMusic);
    return c;
  };
  if (making_.valid()) making_.wait();  // one maker at a time; its clips are outdated now
  making_ = {};
  if (!audible) {
    clips_ = make(false);
    return;
  }
  making_ = std::async(std::launch::async, make, true);
}

bool Zem_Sound::clipsReady() const {
  return !making_.valid() || making_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const Zem_Sound::Clips& Zem_Sound::clips() {
  if (!making_.valid()) return clips_;
  clips_ = making_.get();
  // The back-end's copies made now: the samples made here go (for the music, most of them).
  zem::audio::Backend& backend = zem::audio::Audio::Of(engine());
  for (zem::audio::ClipRef* c : {&clips_.click, &clips_.pickUp, &clips_.landing, &clips_.repair, &clips_.stage,
                                 &clips_.win, &clips_.scrub, &clips_.music})
    *c = backend.Keep(std::move(*c));
#if defined(__GLIBC__)
  // They were made on a thread of their own, in its malloc arena, which keeps the pages
  // (1.2 MiB) for good unless asked to give them back.
  malloc_trim(0);
#endif
  return clips_;
}

void Zem_Sound::OnEnable() {
  Zem_State::evt_trash_drop.Subscribe<&Zem_Sound::OnDrop>(this);
  Zem_State::evt_rep_repair.Subscribe<&Zem_Sound::OnRepair>(this);
  // Both kinds of stage end share one handler and one chime; OnDisable has to release both
  // bindings.
  Zem_State::evt_main_finish_trash.Subscribe<&Zem_Sound::OnStage>(this);
  Zem_State::evt_main_finish_move.Subscribe<&Zem_Sound::OnStage>(this);
  Zem_State::evt_main_start_win.Subscribe<&Zem_Sound::OnWin>(this);
}

void Zem_Sound::OnDisable() {
  Zem_State::evt_trash_drop.Unsubscribe<&Zem_Sound::OnDrop>(this);
  Zem_State::evt_rep_repair.Unsubscribe<&Zem_Sound::OnRepair>(this);
  Zem_State::evt_main_finish_trash.Unsubscribe<&Zem_Sound::OnStage>(this);
  Zem_State::evt_main_finish_move.Unsubscribe<&Zem_Sound::OnStage>(this);
  Zem_State::evt_main_start_win.Unsubscribe<&Zem_Sound::OnWin>(this);
  zem::audio::Audio::Stop(engine(), scrubVoice_);
  scrubVoice_ = 0;
  zem::audio::Audio::Stop(engine(), musicVoice_);
  musicVoice_ = 0;
}

void Zem_Sound::SetMusic(bool on) {
  if (on == musicOn_) return;
  musicOn_ = on;
  zem::Log::Info(on ? "music on" : "music off (M switches it on again)");
  RunMusic();
}

void Zem_Sound::RunMusic() {
  if (!musicOn_ || !isActiveAndEnabled()) {
    zem::audio::Audio::Stop(engine(), musicVoice_);
    musicVoice_ = 0;
    return;
  }
  // Only where it is heard, and not before it is made: the first frames do not wait for it.
  if (musicVoice_ || !audible_ || !zem::audio::Audio::Of(engine()).audible() || !clipsReady()) return;
  musicVoice_ = zem::audio::Audio::Loop(engine(), clips().music, std::clamp(_MUSIC_VOLUME * _VOLUME, 0.0f, 1.0f));
}

void Zem_Sound::Play(zem::audio::ClipRef Clips::*clip, float volume) {
  if (!audible_ && zem::audio::Audio::Of(engine()).audible()) MakeClips();
  zem::audio::Audio::Play(engine(), clips().*clip, std::clamp(volume * _VOLUME, 0.0f, 1.0f));
}

void Zem_Sound::Click() { Play(&Clips::click); }
void Zem_Sound::OnDrop() { Play(&Clips::landing); }
void Zem_Sound::OnRepair() { Play(&Clips::repair); }
void Zem_Sound::OnStage() { Play(&Clips::stage, 0.8f); }
void Zem_Sound::OnWin() { Play(&Clips::win); }

void Zem_Sound::OnFrame() {
  MakeClips();
  const zem::Input* input = engine().GetSystem<zem::Input>();
  const zem::UiSystem* ui = engine().GetSystem<zem::UiSystem>();
  if (input && input->keyDown('m') && !(ui && ui->focusedField)) SetMusic(!musicOn_);
  RunMusic();
  const Zem_Main* main = object().GetComponent<Zem_Main>();
  Zem_Trash* held = main ? main->dragged() : nullptr;
  Zem_Trash* ready = held && held->ready() ? held : nullptr;
  if (ready && !lifted_.Is(ready)) Play(&Clips::pickUp);
  lifted_ = ready;

  const bool scrubbing = _BRUSH_FX && _BRUSH_FX->isActiveAndEnabled() && _BRUSH_FX->scrubbing();
  if (scrubbing && !scrubVoice_)
    scrubVoice_ = zem::audio::Audio::Loop(engine(), clips().scrub, std::clamp(_VOLUME, 0.0f, 1.0f));
  if (!scrubbing && scrubVoice_) {
    zem::audio::Audio::Stop(engine(), scrubVoice_);
    scrubVoice_ = 0;
  }
}
