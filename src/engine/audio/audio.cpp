#include "engine/audio/audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace zem::audio {

// --- NullAudio -----------------------------------------------------------------------------

VoiceId NullAudio::Play(ClipRef clip, float volume, bool loop) {
  const VoiceId id = next_++;
  played_.push_back({clip ? clip->name : std::string(), volume, loop, id, false});
  return id;
}

void NullAudio::Stop(VoiceId voice) {
  for (Played& p : played_)
    if (p.voice == voice) p.stopped = true;
}

std::vector<std::string> NullAudio::Names() const {
  std::vector<std::string> out;
  for (const Played& p : played_) out.push_back(p.clip);
  return out;
}

int NullAudio::runningLoops() const {
  return int(std::count_if(played_.begin(), played_.end(), [](const Played& p) { return p.loop && !p.stopped; }));
}

// --- SdlAudio ------------------------------------------------------------------------------

struct SdlAudio::Impl {
  struct Voice {
    ClipRef clip;
    std::size_t at = 0;
    float volume = 1;
    bool loop = false;
    VoiceId id = 0;
  };
  SDL_AudioDeviceID device = 0;
  std::string driver;
  std::vector<Voice> voices;  // guarded by the device's lock
  VoiceId next = 1;
  float master = 0.7f;

  static void Mix(void* self, Uint8* stream, int bytes) {
    auto& m = *static_cast<Impl*>(self);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / int(2 * sizeof(float));
    std::memset(stream, 0, std::size_t(bytes));
    for (Voice& v : m.voices) {
      const std::vector<float>& s = v.clip->samples;
      if (s.empty()) continue;
      for (int i = 0; i < frames && v.at < s.size(); ++i) {
        const float x = s[v.at++] * v.volume * m.master;
        out[2 * i] += x;
        out[2 * i + 1] += x;
        if (v.loop && v.at >= s.size()) v.at = 0;
      }
    }
    m.voices.erase(std::remove_if(m.voices.begin(), m.voices.end(),
                                  [](const Voice& v) { return !v.loop && v.at >= v.clip->samples.size(); }),
                   m.voices.end());
    // A soft limit, so that many sounds at once never clip harshly.
    for (int i = 0; i < 2 * frames; ++i) {
      const float x = out[i];
      out[i] = x / (1.0f + std::abs(x) * 0.35f);
    }
  }
};

SdlAudio::SdlAudio() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<SdlAudio> SdlAudio::Open(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("audio driver: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlAudio> a(new SdlAudio());
  SDL_AudioSpec want{}, have{};
  want.freq = kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &Impl::Mix;
  want.userdata = a->impl_.get();
  a->impl_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (a->impl_->device == 0) {
    if (error) *error = std::string("audio device: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  a->impl_->driver = driver ? driver : "";
  SDL_PauseAudioDevice(a->impl_->device, 0);
  return a;
}

SdlAudio::~SdlAudio() {
  if (impl_->device != 0) {
    SDL_CloseAudioDevice(impl_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

const std::string& SdlAudio::driver() const { return impl_->driver; }

VoiceId SdlAudio::Play(ClipRef clip, float volume, bool loop) {
  if (!clip || clip->samples.empty()) return 0;
  SDL_LockAudioDevice(impl_->device);
  const VoiceId id = impl_->next++;
  impl_->voices.push_back({std::move(clip), 0, std::clamp(volume, 0.0f, 1.0f), loop, id});
  SDL_UnlockAudioDevice(impl_->device);
  return id;
}

void SdlAudio::Stop(VoiceId voice) {
  SDL_LockAudioDevice(impl_->device);
  auto& v = impl_->voices;
  v.erase(std::remove_if(v.begin(), v.end(), [voice](const Impl::Voice& x) { return x.id == voice; }), v.end());
  SDL_UnlockAudioDevice(impl_->device);
}

// --- the engine's back-end -----------------------------------------------------------------

namespace Audio {
namespace {
struct Slot {
  std::unique_ptr<Backend> backend = std::make_unique<NullAudio>();
};
}  // namespace

Backend& Current() {
  if (Engine* e = Engine::CurrentOrNull()) return *e->State<Slot>().backend;
  static NullAudio none;
  return none;
}

void Use(Engine& engine, std::unique_ptr<Backend> backend) {
  engine.State<Slot>().backend = backend ? std::move(backend) : std::make_unique<NullAudio>();
}

NullAudio* Recorder() {
  Engine* e = Engine::CurrentOrNull();
  return e ? dynamic_cast<NullAudio*>(e->State<Slot>().backend.get()) : nullptr;
}

}  // namespace Audio
}  // namespace zem::audio
