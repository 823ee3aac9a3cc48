// Texture file bytes: decoded on their own, then as the texture of a paintable surface that
// a sphere painter strokes across.
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/engine_build.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/paint/paint.hpp"
#include "fuzz_support.hpp"

// Decodes the bytes twice, directly from memory and through a file that the surface loads, then
// compares the sizes. The direct load acts as a filter: bytes it refuses end the run before any
// engine is built.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zem;
  Texture t;
  // A refused file leaves the surface with generated dirt, the same for every such input.
  if (!t.LoadPng(data, size, "fuzz.png")) return 0;
  // Pixels take four bytes whatever the file's channels: a 7x5 gray-alpha image must give 7 * 5 *
  // 4 = 140 bytes.
  if (t.width() < 1 || t.height() < 1 || t.width() > Texture::kMaxSize || t.height() > Texture::kMaxSize ||
      t.pixels().size() != std::size_t(t.width()) * std::size_t(t.height()) * 4)
    fuzz::Broken("a loaded texture of " + std::to_string(t.width()) + "x" + std::to_string(t.height()));

  // The surface takes its texture by path, so the input has to be on disk before the build.
  const std::string path = fuzz::ScratchDir() + "/texture.png";
  if (!fuzz::WriteFile(path, data, size)) fuzz::Broken("cannot write the input file");
  Engine engine;
  Engine::CurrentScope current(engine);
  engine.logSinks().SetStderr(false);
  engine.logSinks().SetCapture(false);
  // Created unbuilt so that the texture path, size and counter are in place when Build runs.
  Object& patch = detail::EngineBuild::CreateUnbuilt(engine, "Patch");
  patch.AddComponent<MeshRenderer>().mesh = MeshKind::Quad;
  auto& surface = patch.AddComponent<PaintableSurface>();
  surface.texturePath = path;
  // Only a request: the check at the end expects the loaded file's size to win over 16x16.
  surface.width = surface.height = 16;
  auto& counter = patch.AddComponent<ChangedTexelCounter>();
  detail::EngineBuild::Build(engine, patch);
  auto& brush = engine.CreateObject("Brush").AddComponent<SpherePainter>();
  brush.radius = 0.2f;
  // Nine hits run from (-0.6, 0.3) to (0.6, -0.26). They lie about 0.17 apart, less than the 0.2
  // radius, so neighbouring spheres overlap into one stroke.
  for (int i = 0; i <= 8; ++i) {
    PaintHit hit;
    hit.position = Vec3(-0.6f + 0.15f * float(i), 0.3f - 0.07f * float(i), 0);
    brush.PaintOn(surface, hit);
  }
  if (counter.count() < 0 || counter.count() > counter.total()) fuzz::Broken("changed texels out of range");
  if (surface.texture().width() != t.width() || surface.texture().height() != t.height() ||
      surface.texture().pixels().size() != surface.reference().pixels().size())
    fuzz::Broken("the surface's texture is not the file's");
  return 0;
}
