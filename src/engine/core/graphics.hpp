#pragma once
// What the renderer draws, kept headless: textures (CPU pixels with a changed region),
// materials, mesh renderers, particle systems and outlines. engine/render draws them;
// everything here works without a window, so game tests see their state.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/math.hpp"

namespace zem {

// An RGBA8 image on the CPU. Writers mark what they changed; the renderer uploads only the
// changed region and clears it.
class Texture {
 public:
  Texture() = default;
  Texture(int width, int height, std::uint32_t fill = 0xffffffffu);
  int width() const { return width_; }
  int height() const { return height_; }
  // Texel (x, y); y = 0 is the bottom row (v = 0).
  std::uint8_t* texel(int x, int y) { return &pixels_[(std::size_t(y) * width_ + x) * 4]; }
  const std::uint8_t* texel(int x, int y) const { return &pixels_[(std::size_t(y) * width_ + x) * 4]; }
  std::vector<std::uint8_t>& pixels() { return pixels_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  // Largest width and height of a texture read from a file (and of generated dirt).
  static constexpr int kMaxSize = 8192;
  // Largest texture file read: a PNG of kMaxSize² texels compresses far below this.
  static constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;

  // Loads a PNG file as RGBA8, flipped so row 0 is the bottom. Only regular files up to
  // kMaxFileBytes, only PNG (no other image format, whatever the name), and only images whose
  // header gives sides of 1..kMaxSize: the header is checked before anything is decoded, so a
  // small file that claims a huge image costs nothing. Returns false, with
  // "<path>: cannot read image (<why>)" in error, and leaves the texture unchanged otherwise.
  bool LoadFile(const std::string& path, std::string* error = nullptr);
  // The same from the bytes of a PNG file; name is used in the error.
  bool LoadPng(const void* bytes, std::size_t size, const std::string& name, std::string* error = nullptr);

  // Changed region, inclusive-exclusive texel bounds; empty when x0 >= x1.
  struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
  };
  void MarkChanged(int x0, int y0, int x1, int y1);
  void MarkAllChanged() { MarkChanged(0, 0, width_, height_); }
  const Rect& changed() const { return changed_; }
  void ClearChanged() { changed_ = {}; }
  // Grows on every change; the renderer keeps the value it uploaded.
  std::uint64_t version() const { return version_; }
  // Only alpha carries anything (the colour is white everywhere, as in a glyph atlas): the
  // renderer may keep the one channel, a quarter of the memory.
  bool alphaOnly() const { return alphaOnly_; }
  void SetAlphaOnly(bool alphaOnly) { alphaOnly_ = alphaOnly; }
  // Adds rows at the top (filled with fill) up to the new height; existing texels keep their
  // places. Marks everything changed. A smaller height is ignored.
  void GrowHeight(int height, std::uint32_t fill);

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> pixels_;
  Rect changed_{};
  std::uint64_t version_ = 0;
  bool alphaOnly_ = false;
};

enum class MeshKind { Cube, Sphere, Cylinder, Capsule, Quad, Plane, RoundedBox, Lathe, Extrusion, Blob };
// Quad: 1×1 in local X–Y facing −Z (uv (0,0) at (−0.5,−0.5)). Plane: 10×10 in local X–Z
// facing +Y (uv (0,0) at (−5, 0, −5), u along +X, v along +Z). Cube: 1×1×1. Sphere:
// diameter 1. Cylinder and capsule: diameter 1, height 2 (capsule) or 2 (cylinder) along Y.
// The rest are made from a MeshShape (the renderer builds each distinct one once):
//   RoundedBox: a box of `size` round the origin, its edges and corners rounded by `bevel`.
//   Lathe: `profile` (radius, height) points from bottom to top turned round Y in `segments`
//     steps; an end off the axis is closed by a flat disc; a point given twice makes a crease.
//   Extrusion: `outline` (x, y) points of a closed outline, pushed out along Z from −depth/2
//     to depth/2 with flat ends; the outline must be seen whole from its centroid.
//   Blob: a sphere of diameter 1 pushed in and out by `bumps` (share of its radius) with
//     faceted faces, as crumpled paper; `seed` picks the pattern, `segments` the detail.
// Any made mesh is then turned by `turn` (Euler degrees, as a transform's rotation) and moved
// by `offset` within the object, so it can lie another way than its collider's axes say.

// Parameters of the made mesh kinds, in the mesh's local units (see MeshKind).
struct MeshShape {
  Vec3 size{1, 1, 1};
  float bevel = 0.1f;
  std::vector<Vec2> profile;
  std::vector<Vec2> outline;
  float depth = 1.0f;
  float bumps = 0.15f;
  int segments = 24;
  std::uint32_t seed = 1;
  Vec3 turn{0, 0, 0};
  Vec3 offset{0, 0, 0};
};

struct Material {
  Color color{1, 1, 1, 1};
  std::shared_ptr<Texture> texture;  // optional; multiplied with color
  std::string texturePath;           // scene data: loaded into texture by the renderer
  bool lit = true;                   // one directional light plus ambient
  bool transparent = false;          // alpha blended, drawn after opaque meshes
  // Vertical gradient (unlit): bottom colour at v = 0, top colour at v = 1 of the screen.
  bool gradient = false;
  Color gradientTop{0.55f, 0.75f, 0.95f, 1};
  Color gradientBottom{0.95f, 0.85f, 0.75f, 1};
};

class MeshRenderer : public Component {
 public:
  ZEM_COMPONENT(MeshRenderer);
  MeshKind mesh = MeshKind::Cube;
  MeshShape shape;  // for the made kinds
  Material material;
  bool castOutline = true;  // drawn into the outline mask when it has an enabled Outline
  bool castShadows = true;  // drawn into the key light's shadow map (opaque, not gradient meshes only)
  void OnEnable() override;
  void OnDisable() override;
};

// Per-object outline marker: while enabled, the outline renderer draws its colour around
// every mesh renderer of this object and its children.
class Outline : public Component {
 public:
  ZEM_COMPONENT(Outline);
  Color color{1.0f, 0.85f, 0.2f, 1.0f};
};

// Screen-wide outline pass. Wider with more passes; the shift scales the spread of each.
class OutlineRenderer : public Component {
 public:
  ZEM_COMPONENT(OutlineRenderer);
  int dilationPasses = 6;
  float dilationShift = 1.0f;
  // The first enabled one of the current engine, or nullptr.
  static OutlineRenderer* active();
  void OnEnable() override;
  void OnDisable() override;
};

struct Particle {
  Vec3 position;
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
  std::uint16_t paletteIndex = 0;  // its colour in the system's palette, when it has one
};

// A particle emitter simulated on scaled game time (frozen at time scale 0).
class ParticleSystem : public Component {
 public:
  ZEM_COMPONENT(ParticleSystem);

  int burstCount = 30;   // emitted at once by Play
  float rate = 0;        // continuous emission per second while playing (0 = none)
  bool looping = false;  // keeps playing (rate emission) until Stop
  bool playOnEnable = false;
  float lifetime = 1.0f;        // seconds
  float lifetimeJitter = 0.2f;  // ± share of lifetime
  float startSpeed = 4.0f;      // units per second
  float spread = 35.0f;         // cone half-angle around the object's up axis, degrees
  float gravity = 9.81f;        // downward acceleration, units/s²
  float startSize = 0.3f, endSize = 0.05f;
  Color startColor{1, 1, 0.6f, 1}, endColor{1, 0.5f, 0.2f, 0};
  // When not empty, each particle takes one of these colours at random; its alpha still
  // runs from startColor's to endColor's over its life (confetti).
  std::vector<Color> palette;
  float drag = 0;         // share of the velocity lost per second (0 = none), as air slows paper
  float shapeRadius = 0;  // particles start anywhere on a disc of this radius in the local X–Z plane
  float fadeIn = 0;       // share of the life over which a particle grows from nothing to startSize
  std::uint32_t seed = 1;

  // Emits the burst and starts playing. Plays again from where it is when already playing.
  void Play();
  // Stops emitting; live particles fade out on their own.
  void Stop();
  // Clears every particle and stops.
  void Clear();
  bool IsPlaying() const { return playing_; }
  int AliveCount() const { return int(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Advances the simulation by dt seconds of scaled time (the particle system does this).
  void Simulate(float dt);
  // Size and colour of a particle at its age.
  float SizeOf(const Particle& p) const;
  Color ColorOf(const Particle& p) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Emit(int count);
  std::vector<Particle> particles_;
  bool playing_ = false;
  float emitCarry_ = 0;
  std::mt19937 rng_{1};
  bool seeded_ = false;
};

// Steps every enabled particle system once per frame on scaled time.
class ParticleSimulation : public EngineSystem {
 public:
  void OnLateFrame(float dt) override;
  int Order() const override { return SystemOrder::kParticles; }
  void Add(ParticleSystem* p);
  void Remove(ParticleSystem* p);
  const std::vector<ParticleSystem*>& systems() const { return systems_; }

 private:
  std::vector<ParticleSystem*> systems_;
};

// Registry of enabled cameras, lights, renderers and outlines for lookups and drawing.
class SceneGraphics : public EngineSystem {
 public:
  int Order() const override { return SystemOrder::kSceneGraphics; }
  std::vector<Camera*> cameras;
  std::vector<MeshRenderer*> renderers;
  std::vector<OutlineRenderer*> outlineRenderers;
  template <class T>
  static void Remove(std::vector<T*>& v, T* x) {
    for (auto it = v.begin(); it != v.end(); ++it)
      if (*it == x) {
        v.erase(it);
        return;
      }
  }
};

}  // namespace zem
