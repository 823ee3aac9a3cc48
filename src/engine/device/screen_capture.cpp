/*
 * Queues screenshot requests in the engine's state and carries them out at the end of the frame.
 * CaptureScreenshot appends a request with its resolved path, and CaptureStage later passes that
 * path to the installed capturer and records the outcome. Requests stay in the list afterwards,
 * with an index separating finished ones from waiting ones.
 */
#include "engine/device/screen_capture.hpp"

#include <filesystem>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"

namespace fs = std::filesystem;

namespace zem::ScreenCapture {
namespace {

struct State {
  Capturer capturer;
  std::vector<Request> requests;
  std::size_t done = 0;  // requests before this one have been carried out
};

// Carries out the frame's requests once it has been drawn.
class CaptureStage : public EngineSystem {
 public:
  explicit CaptureStage(Engine& engine) : engine_(engine) {}
  void OnFrameEnd() override;
  int Order() const override { return SystemOrder::kScreenCapture; }

 private:
  Engine& engine_;
};

void CaptureStage::OnFrameEnd() {
  State& s = engine_.State<State>();
  while (s.done < s.requests.size()) {
    // Advanced before the capture runs, so no request is tried twice, even one dropped for want of
    // a capturer. The index and the copied file name stay valid if the capturer queues another
    // request and the vector reallocates; that request is then handled by this same loop.
    const std::size_t i = s.done++;
    const std::string file = s.requests[i].file;
    if (!s.capturer) {
      Log::Warning("screen capture: nothing draws the screen here; " + file + " is not written");
      continue;
    }
    // The error code keeps a failed folder creation from throwing; the capturer is still called.
    std::error_code ec;
    fs::create_directories(fs::path(file).parent_path(), ec);
    std::string why;
    Capturer capture = s.capturer;  // the capturer may replace itself
    const bool ok = capture(file, &why);
    s.requests[i].written = ok;
    if (ok)
      Log::Info("screen capture: " + file);
    else
      Log::Warning("screen capture: " + file + " is not written (" + why + ")");
  }
}

}  // namespace

std::string Resolve(const std::string& path) {
  const fs::path p(path);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(Device::DataDirectory()) / p).lexically_normal().string();
}

void CaptureScreenshot(const std::string& path) {
  Engine* e = StaticEngine();
  if (!e) {
    Log::Error("screen capture: no engine; " + path + " is not written");
    return;
  }
  // The stage is added by whichever comes first, a request or a capturer, and only once.
  if (!e->GetSystem<CaptureStage>()) e->AddSystem<CaptureStage>(*e);
  e->State<State>().requests.push_back(Request{path, Resolve(path), false});
}

void SetCapturer(Engine& engine, Capturer capturer) {
  engine.State<State>().capturer = std::move(capturer);
  if (!engine.GetSystem<CaptureStage>()) engine.AddSystem<CaptureStage>(engine);
}

std::vector<Request> Requests() {
  Engine* e = StaticEngine();
  return e ? e->State<State>().requests : std::vector<Request>{};
}

}  // namespace zem::ScreenCapture
