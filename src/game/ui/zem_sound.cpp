#include "game/ui/zem_sound.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>

#include "engine/audio/synth.hpp"
#include "engine/core/object.hpp"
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

float Note(int semitonesFromA4) { return 440.0f * std::pow(2.0f, float(semitonesFromA4) / 12.0f); }

Tone Bell(float hz, float seconds, float gain, float decay) {
  Tone t;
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
  } else {
    c.name = name;
    return c;
  }
  s::Normalize(c, name == kScrub ? 0.35f : name == kClick ? 0.4f : 0.8f);
  return c;
}

void Zem_Sound::Describe(zem::data::TypeBuilder<Zem_Sound>& t) {
  t.Field("_BRUSH_FX", &Zem_Sound::_BRUSH_FX).Field("_VOLUME", &Zem_Sound::_VOLUME).Method("Click", &Zem_Sound::Click);
}

void Zem_Sound::OnCreate() { MakeClips(); }

void Zem_Sound::MakeClips() {
  // Made only when they can be heard: a silent run costs nothing. A back-end chosen later
  // (the window opens after the scene) gets them at the next frame, made on a thread of their
  // own (a few tens of milliseconds of synthesis the first frames need not wait for).
  const bool audible = zem::audio::Audio::Of(engine()).audible();
  if ((clips_.click || making_.valid()) && audible == audible_) return;
  audible_ = audible;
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

const Zem_Sound::Clips& Zem_Sound::clips() {
  if (making_.valid()) clips_ = making_.get();
  return clips_;
}

void Zem_Sound::OnEnable() {
  Zem_State::evt_trash_drop.Subscribe<&Zem_Sound::OnDrop>(this);
  Zem_State::evt_rep_repair.Subscribe<&Zem_Sound::OnRepair>(this);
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
