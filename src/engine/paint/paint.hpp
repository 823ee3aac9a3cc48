#pragma once
// Mesh painting, on the CPU: paintable surfaces (an RGBA texture over a quad or plane mesh),
// sphere painters, a hit cache that hands point hits to the painters of one object, and
// changed-texel counters kept up to date incrementally.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/math.hpp"

namespace zem {

class ChangedTexelCounter;

// A texture on the object's MeshRenderer that painters write into. Its reference state is
// the texels it started with. Mapping world ↔ texel goes through the mesh's UVs (quad or
// plane) and the object's transform.
class PaintableSurface : public Component {
 public:
  const char* TypeName() const override { return "PaintableSurface"; }

  // Texture source: a PNG path (scene data), or generated noise dirt.
  std::string texturePath;
  int width = 256, height = 256;  // generated size
  std::uint32_t seed = 1;
  Color dirtColor{0.45f, 0.33f, 0.2f, 0.9f};
  float coverage = 1.0f;  // share of the generated texture that is dirty (0..1)

  // Makes the texture now (normally in OnCreate); returns false and logs when the PNG fails.
  bool Prepare();
  Texture& texture() { return *texture_; }
  const Texture& reference() const { return *reference_; }
  std::shared_ptr<Texture> sharedTexture() const { return texture_; }

  // Texel centre → world position; world → (u, v) by projecting onto the mesh plane.
  Vec3 TexelToWorld(int x, int y) const;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsEvents() const { return true; }

  // Counters watching this surface (the object's ChangedTexelCounter).
  std::vector<ChangedTexelCounter*> counters;

 private:
  std::shared_ptr<Texture> texture_;
  std::shared_ptr<Texture> reference_;
};

// Generated noise dirt: reproducible for a seed.
Texture GenerateDirtTexture(int width, int height, std::uint32_t seed, Color color, float coverage);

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
class SpherePainter : public Component {
 public:
  const char* TypeName() const override { return "SpherePainter"; }
  float radius = 0.5f;
  float hardness = 1.0f;  // 0..1; the soft edge starts at radius × hardness
  float opacity = 1.0f;
  PaintBlend blend = PaintBlend::Erase;
  Color color{1, 1, 1, 1};  // for PaintBlend::Paint

  // Paints on every enabled surface within reach. Preview hits paint nothing.
  void HandleHit(const PaintHit& hit);
  // Paints on one surface; returns the number of texels changed.
  int PaintOn(PaintableSurface& surface, const PaintHit& hit);
};

// Made once per painter object: finds the paint receivers (sphere painters) of that object
// once and hands each point hit to them.
class HitCache {
 public:
  HitCache() = default;
  // Hands the hit to the receivers of obj, looked up on first use of that object.
  void HandleHitPoint(Object& obj, bool preview, int priority, float pressure, Vec3 position, Quat rotation);
  void Clear() { obj_ = nullptr; receivers_.clear(); }

 private:
  Object* obj_ = nullptr;
  std::vector<SpherePainter*> receivers_;
};

// Counts texels of its object's surface: total = texels whose reference alpha is above the
// threshold; count = of those, texels that now differ from the reference by more than the
// threshold (largest channel difference, 0..1). Maintained as painters write: reading is O(1).
class ChangedTexelCounter : public Component {
 public:
  const char* TypeName() const override { return "ChangedTexelCounter"; }
  float threshold = 0.1f;
  int count() const { return count_; }
  int total() const { return total_; }
  float ratio() const { return total_ > 0 ? float(count_) / float(total_) : 0.0f; }

  // Called by painters for a texel whose value changed: before and after values.
  void OnTexelChanged(const std::uint8_t* reference, const std::uint8_t* before, const std::uint8_t* after);
  // Recounts from scratch (after the reference changes).
  void Recount();

  void OnCreate() override;

 private:
  PaintableSurface* surface_ = nullptr;
  int count_ = 0, total_ = 0;
};

// Enabled paintable surfaces of the current engine, for painters to find.
class PaintSurfaces : public EngineSystem {
 public:
  std::vector<PaintableSurface*> surfaces;
};

}  // namespace zem
