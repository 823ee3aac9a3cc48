/*
 * Collects an engine's timeline lines and writes them to a file, to memory or to both. Open and
 * Capture go through Ensure, which on first use makes the engine's Sink, lists it in the registry
 * and adds the Stamp system that refreshes frame and game time. Note and NoteFields end in Write,
 * which finds the current engine's Sink, formats one line and outputs it under the Sink's mutex.
 * The registry mutex is released before a Sink's mutex is taken, so the two are not held together.
 */
#include "engine/core/timeline.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/json_text.hpp"

namespace zem {
namespace {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One engine's timeline. Reached from other threads through the registry below, never
// through the engine's state table (which only the main thread may grow).
struct Sink {
  // Guards file, capture, failed and lines. The two atomics stay outside it, so Stamp can store
  // them without waiting for a writer's disk flush.
  std::mutex mutex;
  std::FILE* file = nullptr;
  bool capture = false;
  bool failed = false;
  std::vector<std::string> lines;
  double realStart = SteadySeconds();
  // Copied from the engine's clock at the start of every frame.
  std::atomic<std::int64_t> frame{0};
  std::atomic<double> game{0};
  ~Sink() {
    if (file) std::fclose(file);
  }
};

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<const Engine*, std::shared_ptr<Sink>>>& Registry() {
  static std::vector<std::pair<const Engine*, std::shared_ptr<Sink>>> r;
  return r;
}

// Compares the pointer without dereferencing it, and returns a shared_ptr copy: a writer that got
// its Sink keeps it alive even if the engine drops its entry meanwhile.
std::shared_ptr<Sink> Find(const Engine* engine) {
  if (!engine) return nullptr;
  std::lock_guard lock(RegistryMutex());
  for (auto& [e, sink] : Registry())
    if (e == engine) return sink;
  return nullptr;
}

// Engine state: owns the engine's entry in the registry and drops it with the engine.
struct Entry {
  const Engine* engine = nullptr;
  std::shared_ptr<Sink> sink;
  // The sink member outlives this body, so erasing the registry's copy cannot be what closes the
  // file while the registry is locked.
  ~Entry() {
    std::lock_guard lock(RegistryMutex());
    auto& r = Registry();
    r.erase(std::remove_if(r.begin(), r.end(), [&](auto& p) { return p.first == engine; }), r.end());
  }
};

// Stamps the frame number and game time once per frame, before anything else runs.
class Stamp : public EngineSystem {
 public:
  Stamp(Engine& engine, std::shared_ptr<Sink> sink) : engine_(engine), sink_(std::move(sink)) {}
  void OnInput() override {
    sink_->frame = engine_.clock().frameCount;
    sink_->game = engine_.clock().time;
  }
  int Order() const override { return SystemOrder::kTimelineStamp; }

 private:
  Engine& engine_;
  std::shared_ptr<Sink> sink_;
};

Sink& Ensure(Engine& engine) {
  Entry& entry = engine.State<Entry>();
  if (!entry.sink) {
    entry.engine = &engine;
    entry.sink = std::make_shared<Sink>();
    // Without this first copy, lines written before the next OnInput would be stamped with frame 0
    // and time 0 on an engine already running.
    entry.sink->frame = engine.clock().frameCount;
    entry.sink->game = engine.clock().time;
    {
      std::lock_guard lock(RegistryMutex());
      Registry().emplace_back(&engine, entry.sink);
    }
    engine.AddSystem<Stamp>(engine, entry.sink);
  }
  return *entry.sink;
}

void Write(std::string_view kind, std::string_view fields) {
  std::shared_ptr<Sink> sink = Find(StaticEngine());
  if (!sink) return;
  std::string line;
  line.reserve(96 + fields.size());
  char stamp[96];
  std::snprintf(stamp, sizeof stamp,
                "{\"frame\":%lld,\"game\":%.6f,\"real\":%.6f,\"kind\":", static_cast<long long>(sink->frame.load()),
                sink->game.load(), SteadySeconds() - sink->realStart);
  line += stamp;
  AppendJsonString(line, kind);
  if (!fields.empty()) {
    line += ',';
    line += fields;
  }
  line += "}\n";
  // The line is complete by now, so the lock covers just the output, and lines from different
  // threads cannot mix.
  std::lock_guard lock(sink->mutex);
  if (sink->file) {
    if (std::fwrite(line.data(), 1, line.size(), sink->file) != line.size() || std::fflush(sink->file) != 0)
      sink->failed = true;
  }
  if (sink->capture) {
    // Lines returns entries without the newline that the file needs.
    line.pop_back();
    sink->lines.push_back(std::move(line));
  }
}

}  // namespace

void Timeline::Note(std::string_view kind, std::string_view text) {
  std::string fields = "\"text\":";
  AppendJsonString(fields, text);
  Write(kind, fields);
}

void Timeline::NoteFields(std::string_view kind, std::string_view fields) { Write(kind, fields); }

bool Timeline::Open(Engine& engine, const std::string& path, std::string* error) {
  // Opened before Ensure and before the old file is closed, so a failure leaves a running timeline
  // alone and does not turn on one that was off.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = path + ": cannot write the timeline file";
    return false;
  }
  Sink& sink = Ensure(engine);
  std::lock_guard lock(sink.mutex);
  if (sink.file) std::fclose(sink.file);
  sink.file = f;
  sink.failed = false;
  return true;
}

void Timeline::Capture(Engine& engine) {
  Sink& sink = Ensure(engine);
  std::lock_guard lock(sink.mutex);
  sink.capture = true;
}

std::vector<std::string> Timeline::Lines(Engine& engine) {
  std::shared_ptr<Sink> sink = Find(&engine);
  if (!sink) return {};
  std::lock_guard lock(sink->mutex);
  return sink->lines;
}

bool Timeline::IsOn() { return Find(StaticEngine()) != nullptr; }

bool Timeline::WriteFailed(Engine& engine) {
  std::shared_ptr<Sink> sink = Find(&engine);
  if (!sink) return false;
  std::lock_guard lock(sink->mutex);
  return sink->failed;
}

}  // namespace zem
