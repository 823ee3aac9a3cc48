#include "engine/core/graphics.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/object.hpp"

namespace zem {

Texture::Texture(int width, int height, std::uint32_t fill) : width_(width), height_(height) {
  pixels_.resize(std::size_t(width) * std::size_t(height) * 4);
  std::uint8_t rgba[4] = {std::uint8_t(fill >> 24), std::uint8_t(fill >> 16), std::uint8_t(fill >> 8),
                          std::uint8_t(fill)};
  for (std::size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], rgba, 4);
  MarkAllChanged();
}

void Texture::GrowHeight(int height, std::uint32_t fill) {
  if (height <= height_) return;
  Texture taller(width_, height, fill);
  std::memcpy(taller.pixels_.data(), pixels_.data(), pixels_.size());
  pixels_ = std::move(taller.pixels_);
  height_ = height;
  MarkAllChanged();
}

bool Texture::LoadFile(const std::string& path, std::string* error) {
  int w = 0, h = 0, n = 0;
  stbi_set_flip_vertically_on_load_thread(1);
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    if (error) *error = path + ": cannot read image (" + (stbi_failure_reason() ? stbi_failure_reason() : "?") + ")";
    return false;
  }
  width_ = w;
  height_ = h;
  pixels_.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
  stbi_image_free(data);
  MarkAllChanged();
  return true;
}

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

OutlineRenderer* OutlineRenderer::active() {
  if (!Engine::HasCurrent()) return nullptr;
  auto* g = Engine::Current().GetSystem<SceneGraphics>();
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
  float cosMax = std::cos(std::clamp(spread, 0.0f, 180.0f) * kDeg2Rad);
  for (int i = 0; i < count; ++i) {
    // Uniform direction inside the cone around local +Y.
    float z = 1.0f - unit(rng_) * (1.0f - cosMax);
    float phi = unit(rng_) * 2.0f * kPi;
    float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    Vec3 local(r * std::cos(phi), z, r * std::sin(phi));
    Particle p;
    p.position = origin;
    p.velocity = rot * local * (startSpeed * (0.6f + 0.4f * unit(rng_)));
    p.lifetime = std::max(0.01f, lifetime * (1.0f + lifetimeJitter * (unit(rng_) * 2.0f - 1.0f)));
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0) return;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.position += p.velocity * dt;
  }
  particles_.erase(
      std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.lifetime; }),
      particles_.end());
  if (playing_ && rate > 0) {
    emitCarry_ += rate * dt;
    int n = int(emitCarry_);
    emitCarry_ -= float(n);
    Emit(n);
  }
  if (playing_ && !looping && particles_.empty()) playing_ = false;
}

float ParticleSystem::SizeOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return startSize + (endSize - startSize) * t;
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return startColor + (endColor - startColor) * t;
}

void ParticleSimulation::Add(ParticleSystem* p) {
  if (std::find(systems_.begin(), systems_.end(), p) == systems_.end()) systems_.push_back(p);
}

void ParticleSimulation::Remove(ParticleSystem* p) { SceneGraphics::Remove(systems_, p); }

void ParticleSimulation::OnLateFrame(float dt) {
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->Simulate(dt);
}

}  // namespace zem
