#pragma once
// Sound effects. A Clip is mono PCM made by code (see synth.hpp); Audio plays clips once or
// in a loop through the given engine's back-end, chosen by the engine's owner (Audio::Use):
//  - MixerAudio: SDL2_mixer on SDL's audio device (Debian: libsdl2-mixer-dev, found with
//    pkg-config as SDL2_mixer). Each voice is one mixer channel; a clip becomes a mixer
//    chunk (16-bit, made once per clip) when it is kept (Keep) or the first time it plays.
//  - NullAudio: plays nothing and records what was asked (headless runs, --mute, tests). The
//    default when nothing was chosen.
// Everything is called on the main thread; the mixer mixes on SDL's audio thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem {
class Engine;
}

namespace zem::audio {

constexpr int kSampleRate = 44100;

struct Clip {
  std::string name;
  std::vector<float> samples;  // mono, kSampleRate a second, -1..1
  float seconds() const { return float(samples.size()) / float(kSampleRate); }
};
using ClipRef = std::shared_ptr<const Clip>;
using VoiceId = std::uint32_t;  // 0 = none

class Backend {
 public:
  virtual ~Backend() = default;
  // Starts a clip at a volume (0..1); a looping one plays until stopped. Returns its voice.
  virtual VoiceId Play(ClipRef clip, float volume, bool loop) = 0;
  virtual void Stop(VoiceId voice) = 0;
  // False when nothing is heard (no device): callers may skip making samples.
  virtual bool audible() const = 0;
  // Takes the clip into the back-end's own form now and returns what the caller keeps and
  // plays from then on: the clip itself, or, where the back-end copied the samples, a clip
  // of the same name without them (so that a loop is not held twice for the whole run).
  virtual ClipRef Keep(ClipRef clip) { return clip; }
};

// Plays nothing; keeps a record of what was asked.
class NullAudio : public Backend {
 public:
  struct Played {
    std::string clip;
    float volume = 0;
    bool loop = false;
    VoiceId voice = 0;
    bool stopped = false;
  };
  VoiceId Play(ClipRef clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  bool audible() const override { return false; }
  const std::vector<Played>& played() const { return played_; }
  // Names of the clips asked for, in order.
  std::vector<std::string> Names() const;
  // Loops that were started and not stopped.
  int runningLoops() const;

 private:
  std::vector<Played> played_;
  VoiceId next_ = 1;
};

// SDL2_mixer on SDL's audio device: 44.1 kHz, 16-bit mono (SDL makes the device's channels of it), kMixerChannels
// voices at once (a clip asked for while all of them sound is dropped: Play returns 0). Open fails, with a message,
// when SDL has no audio device; SDL_AUDIODRIVER=dummy opens one that nobody hears. One MixerAudio at a time per
// process: SDL2_mixer has a single device.
class MixerAudio : public Backend {
 public:
  static constexpr int kMixerChannels = 16;
  static std::unique_ptr<MixerAudio> Open(std::string* error);
  // Stops every voice and closes the device.
  ~MixerAudio() override;
  VoiceId Play(ClipRef clip, float volume, bool loop) override;
  // Stops the voice if it still sounds; a voice that has ended (its channel perhaps playing
  // another by now) is left alone.
  void Stop(VoiceId voice) override;
  bool audible() const override { return true; }
  // The device's copy is made here; the clip returned has the name only.
  ClipRef Keep(ClipRef clip) override;
  // The device's driver ("pulseaudio", "alsa", "dummy"...).
  const std::string& driver() const;
  // Voices sounding now.
  int playing() const;

  struct Impl;

 private:
  MixerAudio();
  std::unique_ptr<Impl> impl_;
};

namespace Audio {
// The engine's back-end: a NullAudio until one is chosen.
Backend& Of(Engine& engine);
Backend& Use(Engine& engine, std::unique_ptr<Backend> backend);
// The engine's NullAudio, or nullptr when another back-end was chosen.
NullAudio* Recorder(Engine& engine);
inline VoiceId Play(Engine& engine, const ClipRef& clip, float volume = 1) {
  return clip ? Of(engine).Play(clip, volume, false) : 0;
}
inline VoiceId Loop(Engine& engine, const ClipRef& clip, float volume = 1) {
  return clip ? Of(engine).Play(clip, volume, true) : 0;
}
inline void Stop(Engine& engine, VoiceId voice) {
  if (voice) Of(engine).Stop(voice);
}
}  // namespace Audio

}  // namespace zem::audio
