#pragma once
// Mesh painting, on the CPU: paintable surfaces (an RGBA texture over a quad or plane mesh),
// sphere painters, a hit cache that hands point hits to the painters of one object, and
// changed-texel counters kept up to date incrementally.
//
// Cost of a paint follows the brush, never the texture: the painter works out the texel box of
// the sphere's footprint on the surface analytically and visits only that box.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/math.hpp"

namespace zem {

class ChangedTexelCounter;

// Texel space of a surface in world units: texel (x, y) has its centre at
// origin + (x + 0.5) * du + (y + 0.5) * dv. du and dv may have any length and need not be
// orthogonal (non-uniform scale, skew from a parent).
struct SurfaceFrame {
  Vec3 origin{0};          // world position of the corner at uv (0, 0)
  Vec3 du{0};              // world step of one texel along u
  Vec3 dv{0};              // world step of one texel along v
  Vec3 centre{0};          // world centre of the surface
  float boundsRadius = 0;  // radius of a sphere around centre that holds the whole surface
};

// How generated dirt ends (both 0..1; 0 = hard, as above):
//  - softness: the dirt's alpha fades out over this width of noise values before its edge, so
//    the edge is a soft ramp (dirty texels keep an alpha of at least 1/255);
//  - border: over this outer share of the texture the dirt thins out towards the border, so a
//    patch ends in an irregular outline inside its texture instead of at the straight edge.
struct DirtEdges {
  float softness = 0;
  float border = 0;
};
// The generated dirt textures of an engine, by everything that makes one, so that a level
// built again from the same template takes its surfaces' dirt as it was made the first time.
// The textures are never changed: a surface paints on its own copy and keeps the shared one
// as its reference. Beyond kKeep textures, those no surface holds any longer are let go,
// oldest first.
//
// MakeAhead queues a texture for a worker thread of its own (the scene loader asks for every
// level's dirt when it reads the templates), so a level that starts later finds its dirt
// made (templates are read in order, so the next levels' first). Get returns a texture made or being made (waiting for
// it), and makes one nobody began on the calling thread. The worker stops, leaving what it did not begin, when the
// engine goes.
class DirtTextures : public EngineSystem {
 public:
  struct Key {
    int width = 0, height = 0;
    std::uint32_t seed = 0;
    Color color{0};
    float coverage = 0;
    DirtEdges edges;
  };
  static constexpr std::size_t kKeep = 16;
  // The worker pauses while the textures it made and no surface took yet hold this much, so
  // reading many levels ahead does not keep all their dirt in memory at once.
  static constexpr std::size_t kAheadBytes = 512 * 1024;

  DirtTextures();
  ~DirtTextures() override;
  int Order() const override { return SystemOrder::kDirtTextures; }
  DirtTextures(const DirtTextures&) = delete;
  DirtTextures& operator=(const DirtTextures&) = delete;

  std::shared_ptr<const Texture> Get(const Key& key);
  void MakeAhead(const Key& key);
  std::size_t size() const;
  // Whether MakeAhead begins anything (on by default). Play at the wall clock has time to make
  // a level's dirt when the level is built, and its peak memory has no room for the next
  // levels' dirt and the worker's heap: a window turns it off before the scene is read.
  void SetMakeAhead(bool on);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A texture on the object's MeshRenderer that painters write into. Its reference state is
// the texels it started with. Mapping world ↔ texel goes through the mesh's UVs (quad or
// plane) and the object's transform.
class PaintableSurface : public Component {
 public:
  ZEM_COMPONENT(PaintableSurface);

  // Texture source: a PNG path (scene data), or generated noise dirt.
  std::string texturePath;
  int width = 256, height = 256;  // generated size, 1..kMaxSize (out-of-range values are clamped)
  std::uint32_t seed = 1;
  Color dirtColor{0.45f, 0.33f, 0.2f, 0.9f};
  float coverage = 1.0f;  // share of the generated texture that is dirty (0..1)
  DirtEdges edges;        // soft and irregular edges of generated dirt (hard by default)

  static constexpr int kMaxSize = Texture::kMaxSize;

  // Makes the texture now (normally in OnCreate, earlier when a counter on the object asks
  // first), takes its reference copy, hands it to the MeshRenderer's material (transparent)
  // and recounts the object's counters. May be called again to rebuild from the fields.
  // Returns false and logs an error when the PNG cannot be read; the surface then carries
  // generated dirt instead, so the level stays playable.
  bool Prepare();
  // What the generated dirt is made from (sizes clamped as Prepare clamps them).
  DirtTextures::Key DirtKey() const;
  // Has the engine's DirtTextures begin this surface's dirt (when it generates dirt) on its
  // worker, ahead of the level that builds the surface.
  void MakeDirtAhead(Engine& engine) const;
  bool prepared() const { return texture_ != nullptr; }
  // False (with an error logged at Prepare) when the object has no quad or plane
  // MeshRenderer: such a surface keeps its texture and counters but is never painted.
  bool paintable() const { return paintable_; }
  // Valid once prepared.
  Texture& texture() { return *texture_; }
  const Texture& reference() const { return *reference_; }
  std::shared_ptr<Texture> sharedTexture() const { return texture_; }

  // Texel centre → world position; world → (u, v) by projecting onto the mesh plane.
  Vec3 TexelToWorld(int x, int y) const;
  // Texel coordinates (continuous: texel x spans [x, x + 1)) of the world point projected
  // onto the surface's plane. Non-finite for a surface of zero area (zero scale).
  Vec2 WorldToTexel(Vec3 world) const;
  // The current texel frame; recomputed only when the object's world pose changed.
  const SurfaceFrame& Frame() const;

  // Copies the reference back over the texel rect (clipped to the texture), marks it
  // changed and keeps the counters right. Returns the number of texels that changed.
  int Restore(Texture::Rect rect);
  int RestoreAll() { return Restore({0, 0, texture_->width(), texture_->height()}); }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;

  // Counters watching this surface (the object's ChangedTexelCounter).
  std::vector<ChangedTexelCounter*> counters;

 private:
  void Register();
  void Unregister();

  std::shared_ptr<Texture> texture_;
  std::shared_ptr<const Texture> reference_;  // generated dirt: shared with DirtTextures
  MeshKind mesh_ = MeshKind::Quad;
  bool paintable_ = false;
  bool registered_ = false;
  mutable SurfaceFrame frame_;
  mutable std::uint64_t frameVersion_ = 0;  // transform world version the frame was made for
};

// Generated noise dirt: reproducible for a seed (integer hashing, no library distributions). Exactly
// round(coverage × texels) texels are dirty (dirt colour, alpha 70–100 % of its alpha);
// the rest are the dirt colour with alpha 0. Sizes below 1 give an empty texture.
Texture GenerateDirtTexture(int width, int height, std::uint32_t seed, Color color, float coverage);

Texture GenerateDirtTexture(int width, int height, std::uint32_t seed, Color color, float coverage,
                            const DirtEdges& edges);

enum class PaintBlend { Erase, Paint };

// A point hit handed to paint receivers.
struct PaintHit {
  bool preview = false;
  int priority = 0;
  float pressure = 1.0f;
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
};

// Paints a sphere of radius (world units) at each hit: every texel whose world position lies
// within the sphere is blended by opacity × pressure × falloff (hardness 1 = hard edge).
// Erase moves alpha towards 0; Paint moves all four channels towards color. Every texel
// touched with a non-zero amount moves by at least one step, so repeated soft strokes reach
// their target. Non-finite or non-positive radius, and non-finite positions, paint nothing.
class SpherePainter : public Component {
 public:
  ZEM_COMPONENT(SpherePainter);
  float radius = 0.5f;
  float hardness = 1.0f;  // 0..1; the soft edge starts at radius × hardness
  float opacity = 1.0f;
  PaintBlend blend = PaintBlend::Erase;
  Color color{1, 1, 1, 1};  // for PaintBlend::Paint

  // Paints on every enabled surface within reach. Preview hits paint nothing.
  void HandleHit(const PaintHit& hit);
  // Texels the last hit that painted changed, over every surface (0 when it touched nothing
  // left to change): whether the brush is really cleaning.
  int lastChanged() const { return lastChanged_; }
  // Paints on one surface (prepared and paintable, else nothing); returns the number of
  // texels changed. Marks the box of the changed texels on the texture.
  int PaintOn(PaintableSurface& surface, const PaintHit& hit);

 private:
  int lastChanged_ = 0;
};

// Made once per painter object: finds the paint receivers (sphere painters) of that object
// once and hands each point hit to them.
class HitCache {
 public:
  HitCache() = default;
  // Hands the hit to the receivers of obj, looked up on first use of that object. Disabled
  // receivers are skipped.
  void HandleHitPoint(Object& obj, bool preview, int priority, float pressure, Vec3 position, Quat rotation);
  void Clear() {
    obj_ = nullptr;
    receivers_.clear();
  }

 private:
  Object* obj_ = nullptr;
  std::vector<SpherePainter*> receivers_;
};

// Counts texels of its object's surface: total = texels whose reference alpha is above the
// threshold; count = of those, texels that now differ from the reference by more than the
// threshold (largest channel difference, 0..1). Maintained as painters write: reading is O(1).
class ChangedTexelCounter : public Component {
 public:
  ZEM_COMPONENT(ChangedTexelCounter);
  float threshold = 0.1f;  // 0..1; call Recount after changing it
  int count() const { return count_; }
  int total() const { return total_; }
  float ratio() const { return total_ > 0 ? float(count_) / float(total_) : 0.0f; }

  // Called by painters for a texel whose value changed: before and after values.
  void OnTexelChanged(const std::uint8_t* reference, const std::uint8_t* before, const std::uint8_t* after) {
    count_ += Delta(limit_, reference, before, after);
  }
  // The same in two steps, for a painter that sums a stroke in a local before adding it:
  // the change of count for one texel under limit(), and adding the sum.
  static int Delta(int limit, const std::uint8_t* reference, const std::uint8_t* before, const std::uint8_t* after);
  int limit() const { return limit_; }
  void AddToCount(int delta) { count_ += delta; }
  // Recounts from scratch (after the reference or the threshold changes).
  void Recount();
  // Watches surface from now on (the surface calls this for the counters of its object).
  void Attach(PaintableSurface& surface);
  PaintableSurface* surface() const { return surface_; }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

 private:
  // A texel is counted when its reference alpha is above limit_, changed when a channel
  // differs by more than limit_ (limit_ = floor(threshold × 255)).
  static bool Differs(int limit, const std::uint8_t* a, const std::uint8_t* b);
  PaintableSurface* surface_ = nullptr;
  int count_ = 0, total_ = 0;
  int limit_ = 25;
};

// Inline: painters call this for every texel they change. Alpha is tested first and
// identical texels are settled by one comparison, so the usual cases (fresh dirt, erased
// dirt) cost a few instructions.
inline bool ChangedTexelCounter::Differs(int limit, const std::uint8_t* a, const std::uint8_t* b) {
  if (std::memcmp(a, b, 4) == 0) return false;
  auto apart = [limit](int x, int y) { return (x > y ? x - y : y - x) > limit; };
  return apart(a[3], b[3]) || apart(a[0], b[0]) || apart(a[1], b[1]) || apart(a[2], b[2]);
}

inline int ChangedTexelCounter::Delta(int limit, const std::uint8_t* reference, const std::uint8_t* before,
                                      const std::uint8_t* after) {
  if (reference[3] <= limit) return 0;
  return int(Differs(limit, reference, after)) - int(Differs(limit, reference, before));
}

// Enabled paintable surfaces of the current engine, for painters to find.
class PaintSurfaces : public EngineSystem {
 public:
  int Order() const override { return SystemOrder::kPaintSurfaces; }
  std::vector<PaintableSurface*> surfaces;
};

}  // namespace zem
