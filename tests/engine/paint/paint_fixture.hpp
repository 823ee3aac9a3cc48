/*
 * A test fills a PatchSpec, and MakePatch turns it into a live object and hands back plain
 * pointers to it and its two paint components. MakeBrush adds a painter, and HitAt gives it a
 * place to paint, so strokes run without physics or input. The objects belong to the test's
 * engine, so the pointers serve only while those objects exist.
 */
#pragma once
// Builds small painting scenes: a patch (mesh renderer, paintable surface, counter) and a
// brush (sphere painter), with the fields set before the creation notifications run.
#include <string>

#include "engine/core/engine_build.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/paint/paint.hpp"
#include "support/scene_test.hpp"

namespace zem::test {

struct PatchSpec {
  MeshKind mesh = MeshKind::Quad;
  Vec3 position{0};
  Vec3 eulerDegrees{0};
  Vec3 scale{1};
  int width = 64, height = 64;
  float coverage = 1.0f;
  std::uint32_t seed = 7;
  std::string texturePath;
  float threshold = 0.1f;
};

struct Patch {
  Object* object = nullptr;
  PaintableSurface* surface = nullptr;
  ChangedTexelCounter* counter = nullptr;
};

class PaintTest : public SceneTest {
 protected:
  Patch MakePatch(const PatchSpec& desc, const std::string& name = "Patch") {
    // Nothing is built until Build below, so the surface and counter start from the spec's values
    // and not from their defaults.
    Object& obj = zem::detail::EngineBuild::CreateUnbuilt(*engine, name);
    obj.transform().SetLocalPosition(desc.position);
    obj.transform().SetLocalRotation(EulerDegrees(desc.eulerDegrees));
    obj.transform().SetLocalScale(desc.scale);
    obj.AddComponent<MeshRenderer>().mesh = desc.mesh;
    auto& surface = obj.AddComponent<PaintableSurface>();
    surface.width = desc.width;
    surface.height = desc.height;
    surface.coverage = desc.coverage;
    surface.seed = desc.seed;
    surface.texturePath = desc.texturePath;
    auto& counter = obj.AddComponent<ChangedTexelCounter>();
    counter.threshold = desc.threshold;
    zem::detail::EngineBuild::Build(*engine, obj);
    return {&obj, &surface, &counter};
  }

  SpherePainter& MakeBrush(float radius, PaintBlend blend = PaintBlend::Erase) {
    // The brush can be live from the start, because PaintOn uses the field values of the moment
    // and tests change them between strokes.
    Object& obj = engine->CreateObject("Brush");
    auto& painter = obj.AddComponent<SpherePainter>();
    painter.radius = radius;
    painter.blend = blend;
    return painter;
  }

  // Sets only the position; pressure keeps PaintHit's default.
  static PaintHit HitAt(Vec3 p) {
    PaintHit hit;
    hit.position = p;
    return hit;
  }
};

}  // namespace zem::test
