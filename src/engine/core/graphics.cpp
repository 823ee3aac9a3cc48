/*
 * Keeps the CPU side of what gets drawn: texture pixels, lists of enabled renderers and simulated
 * particles. A texture is built with a fill or decoded from a PNG whose layout is checked first,
 * and new contents end in a marked region and a higher version. Components enter their engine's
 * lists when enabled and leave them when disabled, because the lists hold plain pointers. A late
 * frame steps the listed particle systems, which age, move and drop particles before emitting new
 * ones.
 */
#include "engine/core/graphics.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/engine_static.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/object.hpp"

namespace zem {

// fill is read as 0xRRGGBBAA on any byte order, because shifts take the bytes out: 0xff000080 is
// stored as ff 00 00 80, a half-transparent red.
Texture::Texture(int width, int height, std::uint32_t fill) : width_(width), height_(height) {
  pixels_.resize(std::size_t(width) * std::size_t(height) * 4);
  std::uint8_t rgba[4] = {std::uint8_t(fill >> 24), std::uint8_t(fill >> 16), std::uint8_t(fill >> 8),
                          std::uint8_t(fill)};
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], rgba, 4);
  MarkAllChanged();
}

// Rows run from the bottom up and the width stays, so the old pixels are a prefix of the taller
// buffer and one copy keeps them in place. Growing 4x2 to 4x3 copies 32 bytes and leaves the last
// 16 as fill.
void Texture::GrowHeight(int height, std::uint32_t fill) {
  if (height <= height_) return;
  Texture taller(width_, height, fill);
  std::memcpy(taller.pixels_.data(), pixels_.data(), pixels_.size());
  pixels_ = std::move(taller.pixels_);
  height_ = height;
  MarkAllChanged();
}

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// Checks the PNG's signature, its chunk layout and its header's size before stb_image sees
// it. Chunks of image data that hold nothing are dropped (a copy is made only then): the
// decoder would copy zero bytes to a null buffer for a first one that is empty. Returns ""
// when the image may be decoded.
std::string CheckPng(const unsigned char* data, std::size_t size, std::string& withoutEmptyChunks) {
  if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0)
    return "not a PNG file";
  std::size_t at = sizeof kPngSignature;
  bool first = true, copying = false, ended = false;
  while (!ended) {
    // A chunk takes 12 bytes besides its data: length, type and checksum, four each. Once they are
    // known to fit, size - at - 12 below cannot wrap round.
    if (at + 12 > size) return first ? "no image header" : "no end chunk";
    const std::uint32_t length = BigEndian32(data + at);
    const unsigned char* type = data + at + 4;
    if (length > size - at - 12) return "a chunk runs past the end of the file";
    if (first) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return "no image header";
      const std::uint32_t w = BigEndian32(data + at + 8), h = BigEndian32(data + at + 12);
      if (w < 1 || h < 1 || w > std::uint32_t(Texture::kMaxSize) || h > std::uint32_t(Texture::kMaxSize))
        return std::to_string(w) + "x" + std::to_string(h) + " texels, outside 1.." +
               std::to_string(Texture::kMaxSize) + " a side";
      first = false;
    }
    const std::size_t next = at + 12 + length;
    const bool empty = length == 0 && std::memcmp(type, "IDAT", 4) == 0;
    // The first empty IDAT starts the copy with everything before it; later chunks are then
    // appended one by one. The copy stays empty when nothing was dropped, which tells LoadPng to
    // decode the original bytes.
    if (empty && !copying) {
      withoutEmptyChunks.assign(reinterpret_cast<const char*>(data), at);
      copying = true;
    } else if (!empty && copying) {
      withoutEmptyChunks.append(reinterpret_cast<const char*>(data + at), next - at);
    }
    ended = std::memcmp(type, "IEND", 4) == 0;
    at = next;
  }
  return "";
}

}  // namespace

bool Texture::LoadFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": cannot read image (" + why + ")";
    return false;
  };
  const FileText file = ReadFile(path, kMaxFileBytes);
  if (!file.ok())
    return fail(file.failure == FileText::Failure::TooLarge
                    ? "more than the " + ByteCount(kMaxFileBytes) + " a texture file may have"
                    : file.error);
  return LoadPng(file.text.data(), file.text.size(), path, error);
}

bool Texture::LoadPng(const void* bytes, std::size_t size, const std::string& name, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = name + ": cannot read image (" + why + ")";
    return false;
  };
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::string trimmed;
  if (std::string why = CheckPng(data, size, trimmed); !why.empty()) return fail(why);
  // data now points into trimmed, which therefore has to live until decoding is done.
  if (!trimmed.empty()) {
    data = reinterpret_cast<const unsigned char*>(trimmed.data());
    size = trimmed.size();
  }
  // stb_image takes the length as an int. LoadFile's 64 MiB limit stays below that, but a direct
  // caller of LoadPng has no such limit.
  if (size > std::size_t(std::numeric_limits<int>::max())) return fail("file too large");
  int w = 0, h = 0, n = 0;
  // PNG rows come top first; the flip puts the bottom row at y = 0, as texel() expects. The
  // setting stays on for this thread.
  stbi_set_flip_vertically_on_load_thread(1);
  unsigned char* pixels = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
  if (!pixels) return fail(stbi_failure_reason() ? stbi_failure_reason() : "cannot decode");
  // The members are first touched here, after the last way to fail, so a failed load keeps the old
  // image.
  width_ = w;
  height_ = h;
  pixels_.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(pixels);
  MarkAllChanged();
  return true;
}

// Clips the region to the image and joins it to the pending one as a single bounding box:
// {0,0,4,4} and {10,10,12,12} become {0,0,12,12}. A region wholly outside leaves the version as it
// was.
void Texture::MarkChanged(int x0, int y0, int x1, int y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1) return;
  if (changed_.empty()) {
    changed_ = {x0, y0, x1, y1};
  } else {
    changed_.x0 = std::min(changed_.x0, x0);
    changed_.y0 = std::min(changed_.y0, y0);
    changed_.x1 = std::max(changed_.x1, x1);
    changed_.y1 = std::max(changed_.y1, y1);
  }
  ++version_;
}

// OnEnable appends, so of several enabled ones the earliest in the list wins.
OutlineRenderer* OutlineRenderer::active() {
  Engine* e = StaticEngine();
  auto* g = e ? e->GetSystem<SceneGraphics>() : nullptr;
  if (!g) return nullptr;
  for (OutlineRenderer* o : g->outlineRenderers)
    if (o->isActiveAndEnabled()) return o;
  return nullptr;
}

void MeshRenderer::OnEnable() { engine().System<SceneGraphics>().renderers.push_back(this); }
void MeshRenderer::OnDisable() { SceneGraphics::Remove(engine().System<SceneGraphics>().renderers, this); }
void OutlineRenderer::OnEnable() { engine().System<SceneGraphics>().outlineRenderers.push_back(this); }
void OutlineRenderer::OnDisable() { SceneGraphics::Remove(engine().System<SceneGraphics>().outlineRenderers, this); }

// --- particles ---------------------------------------------------------------------------

void ParticleSystem::OnEnable() {
  engine().System<ParticleSimulation>().Add(this);
  if (playOnEnable) Play();
}

void ParticleSystem::OnDisable() {
  if (auto* sim = engine().GetSystem<ParticleSimulation>()) sim->Remove(this);
}

// The generator is seeded on the first play only, so a replay continues the random sequence
// instead of repeating the same burst.
void ParticleSystem::Play() {
  if (!seeded_) {
    rng_.seed(seed);
    seeded_ = true;
  }
  playing_ = true;
  Emit(burstCount);
}

void ParticleSystem::Stop() {
  playing_ = false;
  // Without this the next Play would start with a leftover fraction of a particle.
  emitCarry_ = 0;
}

void ParticleSystem::Clear() {
  particles_.clear();
  Stop();
}

void ParticleSystem::Emit(int count) {
  if (count <= 0) return;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const Transform& t = transform();
  Vec3 origin = t.position();
  Quat rot = t.rotation();
  // Drawing z evenly between cosMax and 1 gives equal areas of the sphere's cap equal chances. A
  // spread of 180 makes cosMax -1 and covers the whole sphere.
  float cosMax = std::cos(std::clamp(spread, 0.0f, 180.0f) * kDeg2Rad);
  for (int i = 0; i < count; ++i) {
    // Uniform direction inside the cone around local +Y.
    float z = 1.0f - unit(rng_) * (1.0f - cosMax);
    float phi = unit(rng_) * 2.0f * kPi;
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    Vec3 local(r * std::cos(phi), z, r * std::sin(phi));
    Particle p;
    p.position = origin;
    // Speeds fall between 60% and 100% of startSpeed: 2.4 to 4 for a startSpeed of 4.
    p.velocity = rot * local * (startSpeed * (0.6f + 0.4f * unit(rng_)));
    // A lifetime of 1 with jitter 0.2 gives 0.8 to 1.2 seconds. The floor keeps it above zero,
    // since SizeOf and ColorOf divide by it.
    p.lifetime = std::max(0.01f, lifetime * (1.0f + lifetimeJitter * (unit(rng_) * 2.0f - 1.0f)));
    // Draws beyond the basic ones only for the options in use: systems without them stay as
    // they were for a seed.
    if (!palette.empty())
      p.paletteIndex =
          std::uint16_t(std::min<std::size_t>(std::size_t(unit(rng_) * float(palette.size())), palette.size() - 1));
    if (shapeRadius > 0) {
      // The square root spreads the points evenly over the disc; a plain random radius would crowd
      // them at the centre.
      const float rr = shapeRadius * std::sqrt(unit(rng_)), a = unit(rng_) * 2.0f * kPi;
      p.position += rot * Vec3(rr * std::cos(a), 0.0f, rr * std::sin(a));
    }
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  // The exponential makes the slowing independent of the frame rate: two steps of 0.01 s multiply
  // to the same factor as one of 0.02 s.
  const float keep = drag > 0 ? std::exp(-drag * dt) : 1.0f;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
  }
  particles_.erase(
      std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
      particles_.end());
  if (playing_ && rate > 0) {
    // Carries the fraction of a particle over to the next frame. At rate 30 and dt 0.05 the carry
    // is 1.5, so one is emitted and 0.5 kept; the next frame reaches 2 and emits two. These start
    // at age 0 and first move on the next step.
    emitCarry_ += rate * dt;
    int n = int(emitCarry_);
    emitCarry_ -= float(n);
    Emit(n);
  }
  if (playing_ && !looping && particles_.empty()) playing_ = false;
}

// Halfway from 0.3 to 0.05 the size is 0.175. With fadeIn 0.2, a particle at a tenth of its life
// has 0.275 scaled by one half, 0.1375.
float ParticleSystem::SizeOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  const float size = startSize + (endSize - startSize) * t;
  return fadeIn > 0 && t < fadeIn ? size * (t / fadeIn) : size;
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  Color c = startColor + (endColor - startColor) * t;
  if (!palette.empty()) {
    // The palette is public and may have shrunk since the particle was emitted, so the index is
    // clamped again.
    const Color& own = palette[std::min<std::size_t>(p.paletteIndex, palette.size() - 1)];
    c = Color(own.x, own.y, own.z, own.w * c.w);
  }
  return c;
}

// A system listed twice would be stepped twice a frame.
void ParticleSimulation::Add(ParticleSystem* p) {
  if (std::find(systems_.begin(), systems_.end(), p) == systems_.end()) systems_.push_back(p);
}

void ParticleSimulation::Remove(ParticleSystem* p) { SceneGraphics::Remove(systems_, p); }

void ParticleSimulation::OnLateFrame(float dt) {
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Simulate(dt);
}

}  // namespace zem
