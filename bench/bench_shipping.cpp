// What the event shipper costs a frame while it sends: frames of an engine whose only work is
// the shipper, with records arriving all the time (ten every half second of frames, far more
// than the game makes) and a collector on 127.0.0.1 that takes every batch. The figures are
// the frame's CPU time: its median, and its 99th percentile and maximum as counters.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"
#include "engine/store/store.hpp"
#include "services/shipping/event_shipper.hpp"

namespace {

using namespace zem;

double ThreadCpuUs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

void BM_FrameWhileShipping(benchmark::State& state) {
  httplib::Server server;
  std::atomic<long> rows{0};
  server.Post("/", [&](const httplib::Request& req, httplib::Response& res) {
    rows += long(std::count(req.body.begin(), req.body.end(), '\n'));
    res.status = 200;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });

  const auto dir = std::filesystem::temp_directory_path() / ("zem-bench-ship-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    Engine engine;
    Engine::CurrentScope current(engine);
    Log::SetStderr(false);
    Log::SetCapture(false);
    Device::SetDataDirectory(dir.string());
    KeyValueStore::OpenDefault((dir / "store.sqlite3").string());
    shipping::ShippingSettings settings;
    settings.collectorUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
    settings.batchWaitSeconds = 0.05;
    shipping::EventShipper& shipper = *shipping::EventShipper::Start(engine, settings);
    const std::string payload =
        R"({"time":1767225600,"kind":"progression","status":"Complete","p0":"12","p1":null,"p2":null,"score":null})";
    std::vector<double> frames, adds;
    long n = 0;
    for (auto _ : state) {
      if (n++ % 30 == 0)
        for (int i = 0; i < 10; ++i) {
          const double cpu = ThreadCpuUs();
          shipper.Enqueue("event", payload);
          adds.push_back(ThreadCpuUs() - cpu);
        }
      const double cpu = ThreadCpuUs();
      engine.RunFrame(1.0f / 60.0f);
      frames.push_back(ThreadCpuUs() - cpu);
    }
    std::sort(adds.begin(), adds.end());
    if (!adds.empty()) state.counters["add_p50_us"] = adds[adds.size() / 2];
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
      state.counters["p99_us"] = frames[std::min(frames.size() - 1, std::size_t(double(frames.size()) * 0.99))];
      state.counters["max_us"] = frames.back();
    }
    state.counters["rows_sent"] = double(shipper.stats().recordsSent);
  }
  server.stop();
  serving.join();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrameWhileShipping)->Iterations(20000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
