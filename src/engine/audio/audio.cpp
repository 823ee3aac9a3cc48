#include "engine/audio/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>  // the declarations only: the library is opened with the device (Mixer())

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <type_traits>

#include "engine/core/engine_seam.hpp"
#include "engine/core/log.hpp"
#include "engine/core/shared_library.hpp"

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

// --- MixerAudio ----------------------------------------------------------------------------

namespace {

// SDL2_mixer, opened when a device is: as Debian builds it, it brings some fifty libraries
// (its music decoders, a MIDI synthesizer and theirs), 4 MiB resident and start-up time that
// a run without sound (headless, muted, the tests) need not pay. Opened once, kept open.
struct MixerLibrary {
  const SharedLibrary lib{"libSDL2_mixer-2.0.so.0"};
  bool loaded = false;
  std::string failure;
  decltype(&::Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::Mix_AllocateChannels) AllocateChannels = nullptr;
  decltype(&::Mix_MasterVolume) MasterVolume = nullptr;
  decltype(&::Mix_QuickLoad_RAW) QuickLoad_RAW = nullptr;
  decltype(&::Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
  decltype(&::Mix_Volume) Volume = nullptr;
  decltype(&::Mix_Playing) Playing = nullptr;
  decltype(&::Mix_HaltChannel) HaltChannel = nullptr;
  decltype(&::Mix_FreeChunk) FreeChunk = nullptr;
  decltype(&::Mix_CloseAudio) CloseAudio = nullptr;

  MixerLibrary() {
    if (!lib.open()) {
      failure = lib.error();
      return;
    }
    bool all = true;
    auto find = [&](auto& fn, const char* name) {
      if (lib.Find(fn, name)) return;
      all = false;
      if (failure.empty()) failure = std::string("SDL2_mixer lacks ") + name;
    };
    find(OpenAudioDevice, "Mix_OpenAudioDevice");
    find(AllocateChannels, "Mix_AllocateChannels");
    find(MasterVolume, "Mix_MasterVolume");
    find(QuickLoad_RAW, "Mix_QuickLoad_RAW");
    find(PlayChannelTimed, "Mix_PlayChannelTimed");
    find(Volume, "Mix_Volume");
    find(Playing, "Mix_Playing");
    find(HaltChannel, "Mix_HaltChannel");
    find(FreeChunk, "Mix_FreeChunk");
    find(CloseAudio, "Mix_CloseAudio");
    loaded = all;
  }
};

const MixerLibrary& Mixer() {
  static const MixerLibrary library;
  return library;
}

// SDL2_mixer keeps one device for the whole process.
bool gMixerOpen = false;
constexpr float kMasterVolume = 0.7f;
// One channel: every clip is mono, and SDL makes what the device plays of it; a chunk takes
// half the memory of a stereo one.
constexpr int kDeviceChannels = 1;  // headroom: the mixer clips where voices add up past full scale
}  // namespace

struct MixerAudio::Impl {
  // A clip in the device's format. The mixer reads pcm without owning it, so it lives until
  // the device is closed (the game makes a handful of clips at start-up). It belongs to the
  // clip it was made from (or, once kept, to the clip without samples that Keep returned):
  // a clip gone, its address may come again with other samples, so a chunk whose clip has
  // expired is not looked up any more.
  struct Chunk {
    std::weak_ptr<const Clip> clip;
    std::vector<Sint16> pcm;  // interleaved, kDeviceChannels a frame
    Mix_Chunk* chunk = nullptr;
  };
  std::map<const Clip*, Chunk> chunks;
  std::vector<Chunk> retired;                     // their clips gone; a channel may still play them
  std::array<VoiceId, kMixerChannels> voiceOn{};  // the voice each channel was last given
  VoiceId next = 1;
  std::string driver;

  // The chunk made for clip (nullptr when there is none), a chunk of an expired clip at its
  // address retired.
  Chunk* Find(const Clip* clip) {
    auto it = chunks.find(clip);
    if (it == chunks.end()) return nullptr;
    if (!it->second.clip.expired()) return &it->second;
    retired.push_back(std::move(it->second));
    chunks.erase(it);
    return nullptr;
  }

  Mix_Chunk* ChunkOf(const ClipRef& clip) {
    if (Chunk* c = Find(clip.get())) return c->chunk;
    if (clip->samples.empty()) return nullptr;
    Chunk c;
    c.clip = clip;
    c.pcm.resize(clip->samples.size() * kDeviceChannels);
    for (std::size_t i = 0; i < clip->samples.size(); ++i) {
      const float x = std::clamp(clip->samples[i], -1.0f, 1.0f);
      for (int k = 0; k < kDeviceChannels; ++k) c.pcm[kDeviceChannels * i + k] = Sint16(std::lround(x * 32767.0f));
    }
    c.chunk = Mixer().QuickLoad_RAW(reinterpret_cast<Uint8*>(c.pcm.data()), Uint32(c.pcm.size() * sizeof(Sint16)));
    if (!c.chunk) return nullptr;
    Mix_Chunk* chunk = c.chunk;
    chunks.emplace(clip.get(), std::move(c));
    return chunk;
  }
};

MixerAudio::MixerAudio() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<MixerAudio> MixerAudio::Open(std::string* error) {
  auto fail = [error](const std::string& why) -> std::unique_ptr<MixerAudio> {
    if (error) *error = why;
    return nullptr;
  };
  if (gMixerOpen) return fail("audio device: the mixer is already open");
  if (!Mixer().loaded) return fail(Mixer().failure);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(std::string("audio driver: ") + SDL_GetError());
  // No changes allowed: SDL converts to what the device wants, so every chunk is made in
  // this one format.
  if (Mixer().OpenAudioDevice(kSampleRate, AUDIO_S16SYS, kDeviceChannels, 512, nullptr, 0) != 0) {
    const std::string why = std::string("audio device: ") + Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return fail(why);
  }
  gMixerOpen = true;
  std::unique_ptr<MixerAudio> a(new MixerAudio());
  Mixer().AllocateChannels(kMixerChannels);
  Mixer().MasterVolume(int(std::lround(kMasterVolume * MIX_MAX_VOLUME)));
  const char* driver = SDL_GetCurrentAudioDriver();
  a->impl_->driver = driver ? driver : "";
  return a;
}

MixerAudio::~MixerAudio() {
  Mixer().HaltChannel(-1);
  Mixer().CloseAudio();  // the audio thread has stopped: the chunks can go
  for (auto& [clip, c] : impl_->chunks) Mixer().FreeChunk(c.chunk);
  for (Impl::Chunk& c : impl_->retired) Mixer().FreeChunk(c.chunk);
  impl_->chunks.clear();
  impl_->retired.clear();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  gMixerOpen = false;
}

const std::string& MixerAudio::driver() const { return impl_->driver; }

int MixerAudio::playing() const { return Mixer().Playing(-1); }

ClipRef MixerAudio::Keep(ClipRef clip) {
  if (!clip || !impl_->ChunkOf(clip)) return clip;
  auto named = std::make_shared<Clip>();
  named->name = clip->name;
  Impl::Chunk c = std::move(impl_->chunks.at(clip.get()));
  impl_->chunks.erase(clip.get());
  ClipRef kept = std::move(named);
  c.clip = kept;
  impl_->chunks.emplace(kept.get(), std::move(c));
  return kept;
}

VoiceId MixerAudio::Play(ClipRef clip, float volume, bool loop) {
  if (!clip) return 0;
  Mix_Chunk* chunk = impl_->ChunkOf(clip);
  if (!chunk) return 0;
  const int channel = Mixer().PlayChannelTimed(-1, chunk, loop ? -1 : 0, -1);
  if (channel < 0 || channel >= kMixerChannels) return 0;  // every channel sounds
  Mixer().Volume(channel, int(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)));
  const VoiceId id = impl_->next++;
  impl_->voiceOn[std::size_t(channel)] = id;
  return id;
}

void MixerAudio::Stop(VoiceId voice) {
  for (int ch = 0; ch < kMixerChannels; ++ch)
    if (impl_->voiceOn[std::size_t(ch)] == voice) {
      impl_->voiceOn[std::size_t(ch)] = 0;
      if (Mixer().Playing(ch)) Mixer().HaltChannel(ch);
    }
}

// --- the engine's back-end -----------------------------------------------------------------

namespace Audio {
namespace {
using Seam = EngineSeam<Backend, NullAudio>;
}  // namespace

Backend& Of(Engine& engine) { return Seam::Of(engine); }
Backend& Use(Engine& engine, std::unique_ptr<Backend> backend) { return Seam::Use(engine, std::move(backend)); }
NullAudio* Recorder(Engine& engine) { return dynamic_cast<NullAudio*>(&Of(engine)); }

}  // namespace Audio
}  // namespace zem::audio
