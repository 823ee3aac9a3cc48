// Engine costs: one frame of a busy scene, raising an event, one durable store write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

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
  state.counters["tweens"] = double(Tweens::Get().Count());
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

}  // namespace

BENCHMARK_MAIN();
