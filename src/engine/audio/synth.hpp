#pragma once
// Sound made by code: a few building blocks that write into a clip's samples, so a game can
// compose its effects at start-up with nothing read from disk. Deterministic: noise comes
// from a seeded integer generator.
#include <cstdint>
#include <string>

#include "engine/audio/audio.hpp"

namespace zem::audio::synth {

enum class Wave { Sine, Triangle, Square };

// A note: its pitch glides from `from` to `to` Hz; its loudness rises over `attack` seconds
// and then falls away exponentially with the time constant `decay` (seconds), ending at
// `seconds`. `harmonics` adds the 2nd and 3rd partials at that share (a bell or a pluck).
struct Tone {
  float from = 440, to = 440;
  float seconds = 0.2f;
  float attack = 0.005f;
  float decay = 0.1f;
  float gain = 0.5f;
  float harmonics = 0;
  float vibrato = 0;  // depth in semitones, at 6 Hz
  Wave wave = Wave::Sine;
};

// Noise shaped by a one-pole low-pass (cutoff Hz; 0 = none) and a high-pass (Hz; 0 = none),
// with an attack and exponential decay like Tone; `tremolo` Hz (0 = none) swings it fully
// in and out, for scrubbing strokes.
struct Noise {
  float seconds = 0.2f;
  float lowpass = 0, highpass = 0;
  float attack = 0.005f;
  float decay = 0.1f;  // <= 0: no decay (held)
  float gain = 0.3f;
  float tremolo = 0;
  std::uint32_t seed = 1;
};

// An empty clip of this length.
Clip Silence(const std::string& name, float seconds);
// Adds a tone or a noise into a clip from `start` seconds (clipped to its length).
void Add(Clip& clip, float start, const Tone& tone);
void Add(Clip& clip, float start, const Noise& noise);
// Fades both ends of a clip over `seconds` into each other, so that it loops without a click.
void MakeLoop(Clip& clip, float seconds);
// Folds everything after `seconds` back onto the clip's start and cuts it there: notes that
// ring over the loop's end sound on at its beginning, so the loop has no seam at all. A clip
// no longer than that is left alone.
void Wrap(Clip& clip, float seconds);
// Scales the clip so that its loudest sample is `peak`.
void Normalize(Clip& clip, float peak);

}  // namespace zem::audio::synth
