// Engine costs: one frame of a busy scene, raising an event, one durable store write, and
// destroying many objects at once (linear in their number).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/event.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"
#include "engine/tween/tween.hpp"

namespace {

using namespace zem;

class Busy : public Component {
 public:
  int frames = 0;
  int steps = 0;
  void OnFrame() override { ++frames; }
  void OnPhysicsStep() override { ++steps; }
};

Routine Forever(int& n) {
  for (;;) {
    ++n;
    co_await NextFrame();
  }
}

void QuietLog() {
  Log::SetStderr(false);
  Log::SetCapture(false);
}

// 1,000 components with frame and step hooks, 100 routines awaiting the next frame and
// 100 tweens that never finish.
void BM_Frame1000Components(benchmark::State& state) {
  QuietLog();
  Engine engine;
  Engine::CurrentScope current(engine);
  int resumed = 0;
  for (int i = 0; i < 1000; ++i) {
    Object& o = engine.CreateObject("o" + std::to_string(i));
    Busy& b = o.AddComponent<Busy>();
    if (i < 100) b.StartRoutine(Forever(resumed));
    if (i >= 100 && i < 200) Tween::MoveY(o.transform(), 10, 1e9f);
  }
  engine.RunFrames(2);  // starts done, tweens read their start values
  for (auto _ : state) engine.RunFrame(1.0f / 60);
  benchmark::DoNotOptimize(resumed);
  state.counters["routines"] = double(engine.RunningRoutines());
  state.counters["tweens"] = double(Tweens::Of(engine).Count());
}
BENCHMARK(BM_Frame1000Components);

struct Handler {
  int calls = 0;
  void On() { ++calls; }
};

void BM_RaiseEvent10(benchmark::State& state) {
  Event<> event;
  Handler handlers[10];
  for (Handler& h : handlers) event.Subscribe<&Handler::On>(&h);
  for (auto _ : state) event.Raise();
  benchmark::DoNotOptimize(handlers[9].calls);
}
BENCHMARK(BM_RaiseEvent10);

// One SetInt that is durable against a killed process when it returns.
void BM_StoreSetDurable(benchmark::State& state) {
  QuietLog();
  auto dir = std::filesystem::temp_directory_path() / ("zem-bench-store-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    KeyValueStore store((dir / "store.sqlite3").string());
    if (store.inMemory()) state.SkipWithError("the store fell back to memory");
    std::int32_t i = 0;
    for (auto _ : state) store.SetInt("Zem_cleaner_004_current_level", i++);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreSetDurable);

// n objects with a component each, under `parent` (roots when nullptr).
std::vector<Object*> MakeObjects(Engine& engine, int n, Object* parent) {
  std::vector<Object*> out;
  out.reserve(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    Object& o = engine.CreateObject("o", parent);
    o.AddComponent<Busy>();
    out.push_back(&o);
  }
  return out;
}

// n root objects destroyed in one frame (each asked with Object::Destroy).
void BM_DestroyRootsInOneFrame(benchmark::State& state) {
  QuietLog();
  Engine engine;
  Engine::CurrentScope current(engine);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Object*> objects = MakeObjects(engine, int(state.range(0)), nullptr);
    state.ResumeTiming();
    for (Object* o : objects) o->Destroy();
    engine.RunFrame(1.0f / 60);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DestroyRootsInOneFrame)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// n children of one parent destroyed in one frame, the parent staying.
void BM_DestroyChildrenInOneFrame(benchmark::State& state) {
  QuietLog();
  Engine engine;
  Engine::CurrentScope current(engine);
  Object& parent = engine.CreateObject("parent");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Object*> objects = MakeObjects(engine, int(state.range(0)), &parent);
    state.ResumeTiming();
    for (Object* o : objects) o->Destroy();
    engine.RunFrame(1.0f / 60);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DestroyChildrenInOneFrame)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// An engine with n root objects torn down.
void BM_TeardownRoots(benchmark::State& state) {
  QuietLog();
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>();
    {
      Engine::CurrentScope current(*engine);
      QuietLog();
    }
    MakeObjects(*engine, int(state.range(0)), nullptr);
    state.ResumeTiming();
    engine.reset();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TeardownRoots)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
