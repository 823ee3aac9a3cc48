/*
 * Mixes computed tones and noise into a clip's sample buffer. Silence fixes the length first,
 * since both Add overloads write only inside the existing buffer and sum onto what is there. Sums
 * are not clamped, so Normalize belongs after the last Add. MakeLoop and Wrap shorten the clip,
 * and so come after the sounds they are to blend or fold.
 */
#include "engine/audio/synth.hpp"

#include <algorithm>
#include <cmath>

namespace zem::audio::synth {

namespace {

constexpr float kTau = 6.28318530718f;

float Shape(Wave w, float phase) {  // phase in turns
  const float p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine:
      return std::sin(kTau * p);
    case Wave::Triangle:
      return 1.0f - 4.0f * std::fabs(p - 0.5f);
    case Wave::Square:
      return p < 0.5f ? 0.6f : -0.6f;
  }
  return 0;
}

// At t = attack + decay the level is exp(-1), about 0.37. A zero attack starts at full level, and
// a decay of zero or less holds it.
float Envelope(float t, float attack, float decay) {
  const float rise = attack > 0 ? std::min(t / attack, 1.0f) : 1.0f;
  const float fall = decay > 0 ? std::exp(-std::max(t - attack, 0.0f) / decay) : 1.0f;
  return rise * fall;
}

// Rounds to the nearest sample, so 0.01 s gives 441; negative times become 0.
std::size_t Sample(float seconds) { return std::size_t(std::max(seconds, 0.0f) * float(kSampleRate) + 0.5f); }

}  // namespace

Clip Silence(const std::string& name, float seconds) {
  Clip c;
  c.name = name;
  c.samples.assign(Sample(seconds), 0.0f);
  return c;
}

void Add(Clip& clip, float start, const Tone& tone) {
  const std::size_t first = Sample(start), count = Sample(tone.seconds);
  // Phase is summed step by step because the pitch changes: computing it as f * t would make a
  // glide sweep wrongly.
  double phase = 0;
  for (std::size_t i = 0; i < count && first + i < clip.samples.size(); ++i) {
    const float t = float(i) / float(kSampleRate), k = count > 1 ? float(i) / float(count - 1) : 0.0f;
    // The glide is even in pitch, not in Hz: from 400 to 100 it passes 200 halfway. The floor of 1
    // keeps a zero `from` out of the division.
    float f = tone.from * std::pow(tone.to / std::max(tone.from, 1.0f), k);
    if (tone.vibrato > 0) f *= std::pow(2.0f, tone.vibrato / 12.0f * std::sin(kTau * 6.0f * t));
    phase += double(f) / kSampleRate;
    const float p = float(phase);
    float x = Shape(tone.wave, p);
    if (tone.harmonics > 0) x += tone.harmonics * (0.6f * Shape(tone.wave, 2 * p) + 0.3f * Shape(tone.wave, 3 * p));
    // The last few milliseconds always fade to nothing: no click at the end.
    const float tail = std::min(1.0f, float(count - i) / (0.004f * kSampleRate));
    clip.samples[first + i] += x * tone.gain * Envelope(t, tone.attack, tone.decay) * tail;
  }
}

void Add(Clip& clip, float start, const Noise& noise) {
  const std::size_t first = Sample(start), count = Sample(noise.seconds);
  std::uint32_t state = noise.seed * 2654435761u + 1u;
  const float a = noise.lowpass > 0 ? 1.0f - std::exp(-kTau * noise.lowpass / kSampleRate) : 1.0f;
  const float b = noise.highpass > 0 ? std::exp(-kTau * noise.highpass / kSampleRate) : 0.0f;
  float low = 0, highIn = 0, highOut = 0;
  for (std::size_t i = 0; i < count && first + i < clip.samples.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly and map to -1 up to just below 1.
    const float white = float(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    low += a * (white - low);
    float x = low;
    if (noise.highpass > 0) {
      highOut = b * (highOut + x - highIn);
      highIn = x;
      x = highOut;
    }
    const float t = float(i) / float(kSampleRate);
    float g = Envelope(t, noise.attack, noise.decay);
    if (noise.tremolo > 0) g *= 0.5f - 0.5f * std::cos(kTau * noise.tremolo * t);
    const float tail = std::min(1.0f, float(count - i) / (0.004f * kSampleRate));
    clip.samples[first + i] += x * noise.gain * g * tail;
  }
}

void MakeLoop(Clip& clip, float seconds) {
  // At most half the clip, so the blended head and tail never overlap.
  const std::size_t n = std::min(Sample(seconds), clip.samples.size() / 2);
  if (n == 0) return;
  // The clip's last n samples are blended into its first n, then cut: the loop's seam is
  // the middle of a crossfade, not a jump.
  const std::size_t keep = clip.samples.size() - n;
  for (std::size_t i = 0; i < n; ++i) {
    // At i = 0 the sample is wholly the one that followed the new last sample, so playback runs on
    // across the seam.
    const float w = float(i) / float(n);
    clip.samples[i] = clip.samples[i] * w + clip.samples[keep + i] * (1 - w);
  }
  clip.samples.resize(keep);
}

void Wrap(Clip& clip, float seconds) {
  const std::size_t n = Sample(seconds);
  if (n == 0 || clip.samples.size() <= n) return;
  // The modulo folds long tails repeatedly: with n = 100, sample 250 lands on 50.
  for (std::size_t i = n; i < clip.samples.size(); ++i) clip.samples[i % n] += clip.samples[i];
  clip.samples.resize(n);
  clip.samples.shrink_to_fit();
}

void Normalize(Clip& clip, float peak) {
  float top = 0;
  for (float x : clip.samples) top = std::max(top, std::fabs(x));
  // A silent clip has no peak to scale by and stays as it is.
  if (top <= 0) return;
  const float k = peak / top;
  for (float& x : clip.samples) x *= k;
}

}  // namespace zem::audio::synth
