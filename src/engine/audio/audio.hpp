#pragma once
// Sound effects. A Clip is mono PCM made by code (see synth.hpp); Audio plays clips once or
// in a loop through the current engine's back-end, chosen by the engine's owner (Audio::Use):
//  - SdlAudio: SDL's own audio device, mixed in SDL's audio thread (it touches nothing but
//    the clips and voices handed to it, under the device's lock);
//  - NullAudio: plays nothing and records what was asked (headless runs, --mute, tests). The
//    default when nothing was chosen.
// Everything but the mixing runs on the main thread.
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

// SDL's audio device, 44.1 kHz stereo float, a few milliseconds of latency. Open fails (with
// a message) when SDL has no audio device; SDL_AUDIODRIVER=dummy opens one that is silent.
class SdlAudio : public Backend {
 public:
  static std::unique_ptr<SdlAudio> Open(std::string* error);
  ~SdlAudio() override;
  VoiceId Play(ClipRef clip, float volume, bool loop) override;
  void Stop(VoiceId voice) override;
  bool audible() const override { return true; }
  // The device's driver ("pulseaudio", "alsa", "dummy"...).
  const std::string& driver() const;

  struct Impl;

 private:
  SdlAudio();
  std::unique_ptr<Impl> impl_;
};

namespace Audio {
// The current engine's back-end (a NullAudio until one is chosen; with no engine a NullAudio
// that is not kept).
Backend& Current();
void Use(Engine& engine, std::unique_ptr<Backend> backend);
// The current engine's NullAudio, or nullptr when another back-end was chosen.
NullAudio* Recorder();
inline VoiceId Play(const ClipRef& clip, float volume = 1) { return clip ? Current().Play(clip, volume, false) : 0; }
inline VoiceId Loop(const ClipRef& clip, float volume = 1) { return clip ? Current().Play(clip, volume, true) : 0; }
inline void Stop(VoiceId voice) {
  if (voice) Current().Stop(voice);
}
}  // namespace Audio

}  // namespace zem::audio
