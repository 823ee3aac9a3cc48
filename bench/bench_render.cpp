// Renderer costs that need no GPU: building one frame's draw lists for a furnished room.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui.hpp"

namespace {

using namespace zem;

// A room like a level's: 60 meshes in 12 pieces of furniture (five parts each, some
// outlined, some transparent, a painted texture on the floor), 4 particle systems with live
// particles, the backdrop, a light and a HUD of 40 widgets (images and text).
void BuildRoom(Engine& engine) {
  // From height 8, a 30 degree tilt meets the floor 8 / tan 30° ≈ 13.9 units away, close to the
  // camera's 14 units from the origin.
  Object& camObj = engine.CreateObject("Camera");
  camObj.transform().SetLocalPosition({0, 8, -14});
  camObj.transform().SetLocalRotation(EulerDegrees({30, 0, 0}));
  camObj.AddComponent<Camera>();
  engine.CreateObject("Light").AddComponent<Light>();
  engine.CreateObject("Outlines").AddComponent<OutlineRenderer>();

  Object& room = engine.CreateObject("Room");
  auto floorTexture = std::make_shared<Texture>(256, 256);
  const MeshKind kinds[] = {MeshKind::Cube, MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule, MeshKind::Quad};
  int made = 0;
  for (int f = 0; f < 12; ++f) {
    Object& piece = engine.CreateObject("Furniture" + std::to_string(f), &room);
    // Four columns by three rows, 3 units apart and centred on the room: f = 5 is column 1, row 1,
    // so x = -1.5 and z = 0.
    piece.transform().SetLocalPosition({float(f % 4) * 3 - 4.5f, 0, float(f / 4) * 3 - 3});
    if (f % 3 == 0) piece.AddComponent<Outline>();
    // made keeps counting across pieces, numbering the parts 0 to 59, while p restarts at 0 and
    // picks the mesh kind.
    for (int p = 0; p < 5; ++p, ++made) {
      Object& part = engine.CreateObject("Part" + std::to_string(p), &piece);
      part.transform().SetLocalPosition({0, float(p) * 0.5f, 0});
      part.transform().SetLocalScale({0.8f, 0.4f, 0.8f});
      auto& r = part.AddComponent<MeshRenderer>();
      r.mesh = kinds[p];
      r.material.color = {0.2f + 0.05f * float(p), 0.5f, 0.7f, 1};
      // Parts 0, 10, 20, 30, 40 and 50: the first part of the pieces with even f.
      if (made % 10 == 0) r.material.transparent = true;
      // Part 0 trades its cube for the textured plane and keeps the transparent flag set just
      // above.
      if (made == 0) {
        r.mesh = MeshKind::Plane;
        r.material.texture = floorTexture;
      }
    }
  }

  for (int i = 0; i < 4; ++i) {
    Object& o = engine.CreateObject("Sparks" + std::to_string(i), &room);
    o.transform().SetLocalPosition({float(i) * 2 - 3, 1, 0});
    auto& ps = o.AddComponent<ParticleSystem>();
    ps.burstCount = 30;
    ps.seed = std::uint32_t(i + 1);
    // Outlasts the warm-up frames below; the timed loop runs no frames, so particles do not age
    // between iterations.
    ps.lifetime = 100;
    ps.gravity = 0;
    ps.startSpeed = 0.2f;
    ps.Play();
  }

  Object& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<Canvas>();
  const char* labels[] = {"LEVEL 12", "100 %", "NEXT", "Уборка", "TAP TO REPAIR"};
  for (int i = 0; i < 40; ++i) {
    Object& w = engine.CreateObject("Widget" + std::to_string(i), &canvas);
    auto& rt = w.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
    // Five columns from x = -320 to 320 and eight rows from y = -700 to 700: i = 7 lands at (0,
    // -500).
    rt.anchoredPosition = {float(i % 5) * 160 - 320, float(i / 5) * 200 - 700};
    rt.sizeDelta = {150, 80};
    if (i % 2 == 0) {
      auto& img = w.AddComponent<Image>();
      img.shape = i % 4 == 0 ? "rounded" : "";
      // Picks widgets 2, 10, 18, 26 and 34, none of them rounded.
      if (i % 8 == 2) {
        img.fillMethod = FillMethod::Horizontal;
        img.fillAmount = 0.6f;
      }
    } else {
      auto& text = w.AddComponent<Text>();
      // i is odd here, so i / 2 runs from 0 to 19 and the five labels come up four times each.
      text.text = labels[(i / 2) % 5];
      text.fontSize = 40;
    }
  }
  engine.RunFrames(3);
}

void BM_BuildDrawListsRoom(benchmark::State& state) {
  Log::SetStderr(false);
  Log::SetCapture(false);
  Engine engine;
  Engine::CurrentScope current(engine);
  BuildRoom(engine);
  // Reused by all iterations; the counters after the loop read the sizes of the last build.
  DrawLists lists;
  BuildDrawLists(engine, lists);  // glyphs are baked on first use
  for (auto _ : state) {
    BuildDrawLists(engine, lists);
    benchmark::DoNotOptimize(lists.ui.data());
  }
  state.counters["meshes"] = double(lists.opaque.size() + lists.transparent.size());
  state.counters["particles"] = double(lists.particles.size());
  state.counters["ui_quads"] = double(lists.ui.size());
}
BENCHMARK(BM_BuildDrawListsRoom)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
