// Physics costs in a furnished room of 60 bodies: one fixed step, one all-hits ray cast.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/physics.hpp"

namespace {

using namespace zem;

constexpr float kStep = 0.02f;

// Floor, four walls, 35 pieces of furniture (static boxes, some with a second part on a
// child) and 20 loose items (dynamic boxes and spheres) scattered over floor and furniture.
struct Room {
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  Engine::CurrentScope current{*engine};  // ends before the engine
  std::vector<Rigidbody*> items;
  PhysicsWorld* world = nullptr;

  Room() {
    Log::SetStderr(false);
    Log::SetCapture(false);
    Engine& e = *engine;
    world = &e.System<PhysicsWorld>();
    auto box = [&](const char* name, Vec3 pos, Vec3 size, Object* parent = nullptr) -> Object& {
      Object& o = e.CreateObject(name, parent);
      o.transform().SetPosition(pos);
      o.AddComponent<BoxCollider>().size = size;
      return o;
    };
    box("Floor", {0, -0.5f, 0}, {20, 1, 20});
    box("WallN", {0, 2, 10}, {20, 5, 0.5f});
    box("WallS", {0, 2, -10}, {20, 5, 0.5f});
    box("WallE", {10, 2, 0}, {0.5f, 5, 20});
    box("WallW", {-10, 2, 0}, {0.5f, 5, 20});
    for (int i = 0; i < 35; ++i) {
      float x = -8.0f + float(i % 7) * 2.6f, z = -8.0f + float(i / 7) * 3.6f;
      Object& piece = box("Furniture", {x, 0.4f, z}, {1.2f, 0.8f, 1.0f});
      if (i % 3 == 0) box("Back", {x, 1.2f, z + 0.4f}, {1.2f, 0.8f, 0.2f}, &piece);
    }
    for (int i = 0; i < 20; ++i) {
      float x = -7.0f + float(i % 5) * 3.5f, z = -7.0f + float(i / 5) * 4.5f;
      Object& item = e.CreateObject("Item");
      item.transform().SetPosition({x, 1.5f + 0.3f * float(i % 3), z});
      items.push_back(&item.AddComponent<Rigidbody>());
      if (i % 2)
        item.AddComponent<SphereCollider>().radius = 0.3f;
      else
        item.AddComponent<BoxCollider>().size = {0.5f, 0.4f, 0.6f};
    }
    for (int i = 0; i < 100; ++i) world->OnPhysicsStep(kStep);  // let everything land
  }

  // Keeps every item awake and sliding, the costly case (in play most items rest asleep).
  void Stir(int tick) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      float a = 0.05f * float(tick) + float(i);
      Vec3 v = items[i]->velocity();
      items[i]->SetVelocity({2.0f * std::cos(a), v.y, 2.0f * std::sin(a)});
    }
  }
};

void BM_PhysicsStepRoom60(benchmark::State& state) {
  Room room;
  int tick = 0;
  for (auto _ : state) {
    room.Stir(tick++);
    room.world->OnPhysicsStep(kStep);
  }
}
BENCHMARK(BM_PhysicsStepRoom60)->Unit(benchmark::kMicrosecond);

// The same room once the items have settled and fallen asleep.
void BM_PhysicsStepRoom60Resting(benchmark::State& state) {
  Room room;
  for (int i = 0; i < 300; ++i) room.world->OnPhysicsStep(kStep);
  for (auto _ : state) room.world->OnPhysicsStep(kStep);
}
BENCHMARK(BM_PhysicsStepRoom60Resting)->Unit(benchmark::kMicrosecond);

// A low ray along a row of furniture from wall to wall, collecting every hit.
void BM_RaycastAllRoom60(benchmark::State& state) {
  Room room;
  Vec3 origin{-9.5f, 0.5f, -7.8f}, dir{1, 0, 0};
  std::size_t hits = 0;
  for (auto _ : state) {
    auto all = room.world->RaycastAll(origin, dir, 1000);
    hits = all.size();
    benchmark::DoNotOptimize(all.data());
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_RaycastAllRoom60)->Unit(benchmark::kMicrosecond);

// A ray right after a step: the first query after a step refreshes the moved bodies' bounds.
void BM_StepThenRaycastAllRoom60(benchmark::State& state) {
  Room room;
  Vec3 origin{-9.5f, 0.5f, -7.8f}, dir{1, 0, 0};
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    room.Stir(tick++);
    room.world->OnPhysicsStep(kStep);
    state.ResumeTiming();
    benchmark::DoNotOptimize(room.world->RaycastAll(origin, dir, 1000));
  }
}
BENCHMARK(BM_StepThenRaycastAllRoom60)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
