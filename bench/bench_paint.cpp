// One brush stroke on a dirt patch, through the path the game uses (hit cache → sphere painter
// → surface → counter). The brush footprint stays about 3,000 texels whatever the texture size,
// so the figures for 512, 1024 and 2048 should be nearly the same: cost follows the brush.
//
// Each iteration paints fresh dirt: the brush visits eight spots in turn, and after every
// stroke the painted box is restored from the reference with the clock paused. Erasing an
// already erased spot would be cheaper and flatter the figure.
//
// On a shared machine compare sizes with interleaved repetitions, so that load drifting
// during the run does not land on one size:
//   bench_paint --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/engine.hpp"
#include "engine/core/engine_build.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/paint/paint.hpp"

namespace {

using namespace zem;

constexpr float kPatchSize = 10.0f;          // world units on each side
constexpr float kFootprintTexels = 3000.0f;  // brush disc area in texels

void BM_PaintStroke(benchmark::State& state) {
  const int size = int(state.range(0));
  Log::SetCapture(false);
  Engine engine;
  Engine::CurrentScope current(engine);
  Object& patch = zem::detail::EngineBuild::CreateUnbuilt(engine, "Patch");
  patch.transform().SetLocalScale({kPatchSize, kPatchSize, 1});
  patch.AddComponent<MeshRenderer>().mesh = MeshKind::Quad;
  auto& surface = patch.AddComponent<PaintableSurface>();
  surface.width = surface.height = size;
  surface.coverage = 1.0f;
  auto& counter = patch.AddComponent<ChangedTexelCounter>();
  zem::detail::EngineBuild::Build(engine, patch);

  const float radiusTexels = std::sqrt(kFootprintTexels / kPi);
  Object& brushObject = engine.CreateObject("Brush");
  auto& brush = brushObject.AddComponent<SpherePainter>();
  brush.radius = radiusTexels * kPatchSize / float(size);
  HitCache cache;

  Vec3 spots[8];
  for (int i = 0; i < 8; ++i) spots[i] = Vec3((float(i % 4) - 1.5f) * 2.0f, (float(i / 4) - 0.5f) * 3.0f, 0.0f);
  const int pad = int(std::ceil(radiusTexels)) + 2;

  std::int64_t texels = 0;
  int spot = 0;
  for (auto _ : state) {
    const Vec3 at = spots[spot];
    spot = (spot + 1) % 8;
    const int before = counter.count();
    cache.HandleHitPoint(brushObject, false, 0, 1.0f, at, Quat(1, 0, 0, 0));
    state.PauseTiming();
    texels += counter.count() - before;
    Vec2 c = surface.WorldToTexel(at);
    surface.Restore({int(c.x) - pad, int(c.y) - pad, int(c.x) + pad + 1, int(c.y) + pad + 1});
    surface.texture().ClearChanged();
    state.ResumeTiming();
  }
  if (counter.count() != 0) state.SkipWithError("restore left changed texels behind");
  state.counters["texels_per_stroke"] = double(texels) / double(state.iterations());
}
BENCHMARK(BM_PaintStroke)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

// Making one room's dirt patch: 200×160 texels with soft, irregular edges.
void BM_GenerateDirt(benchmark::State& state) {
  std::uint32_t seed = 1;
  for (auto _ : state) {
    Texture t = GenerateDirtTexture(200, 160, seed++, {0.5f, 0.3f, 0.2f, 0.9f}, 0.72f, DirtEdges{0.15f, 0.35f});
    benchmark::DoNotOptimize(t.pixels().data());
  }
}
BENCHMARK(BM_GenerateDirt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
