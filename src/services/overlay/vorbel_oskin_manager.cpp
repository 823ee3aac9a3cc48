#include "services/overlay/vorbel_oskin_manager.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/engine_system.hpp"
#include "engine/core/log.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace VorbelSDK {

namespace {

// Overlay events waiting for the main thread: filled on the plug-in's threads, emptied by
// the engine's OverlayEvents system. Its own lock, no engine state.
class EventQueue {
 public:
  // At most this many wait; more (a plug-in flooding a stalled game) are counted and dropped.
  static constexpr std::size_t kMaxWaiting = 10000;

  void Push(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (waiting_.size() < kMaxWaiting)
      waiting_.push_back(name);
    else
      ++dropped_;
  }
  std::vector<std::string> Take(std::size_t* dropped) {
    std::lock_guard lock(mutex_);
    *dropped = std::exchange(dropped_, 0);
    return std::exchange(waiting_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> waiting_;
  std::size_t dropped_ = 0;
};

// Hands the queued events to analytics on the main thread, at the start of each frame.
class OverlayEvents : public zem::EngineSystem {
 public:
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>();

  void OnInput() override {
    std::size_t dropped = 0;
    const std::vector<std::string> names = queue->Take(&dropped);
    if (dropped > 0)
      engine().logSinks().Write(zem::LogLevel::Warning,
                                "[VorbelOskinManager] " + std::to_string(dropped) +
                                    " overlay events were dropped: too many waited for a frame",
                                "");
    if (names.empty()) return;
    zem::sdk::AnalyticsSdk& analytics = zem::sdk::Analytics::Of(engine());
    for (const std::string& name : names)
      analytics.AddProgressionEvent(zem::sdk::ProgressionStatus::Complete, "Oskin", name, std::nullopt, std::nullopt);
  }
  int Order() const override { return zem::SystemOrder::kOverlayEvents; }
};

// Where overlay events go (see the header): set on the main thread, read on the plug-in's.
std::mutex gEventsMutex;
std::shared_ptr<EventQueue> gEventsTo;
const VorbelOskinManager* gEventsOwner = nullptr;

}  // namespace

void VorbelOskinManager::Describe(zem::data::TypeBuilder<VorbelOskinManager>& t) {
  DescribeBase(t);
  t.EnumField("overlaySide", &VorbelOskinManager::overlaySide, OverlaySideNames());
  t.Field("overlayPadding", &VorbelOskinManager::overlayPadding);
  t.Field("initializeByDefault", &VorbelOskinManager::initializeByDefault);
  t.Method("Initialize", &VorbelOskinManager::Initialize);
}

void VorbelOskinManager::OnAwake() {
  if (initializeByDefault) Initialize();
}

void VorbelOskinManager::OnOskinEvent(const std::string& eventName) {
  std::lock_guard lock(gEventsMutex);
  if (gEventsTo) gEventsTo->Push(eventName);
}

void VorbelOskinManager::OnDestroy() {
  std::lock_guard lock(gEventsMutex);
  if (gEventsOwner != this) return;
  gEventsTo = nullptr;
  gEventsOwner = nullptr;
}

void VorbelOskinManager::Initialize() {
  const char* step = "setting the overlay side";
  try {
    // The first call creates the overlay's instance: off Android it fails here.
    Oskin::SetOverlaySide(overlaySide);
    step = "setting the top padding";
    Oskin::SetOverlayTopPadding(overlayPadding);
    step = "subscribing to the overlay's events";
    {
      std::lock_guard lock(gEventsMutex);
      gEventsTo = engine().System<OverlayEvents>().queue;
      gEventsOwner = this;
    }
    Oskin::SubscribeToEvents(&VorbelOskinManager::OnOskinEvent);
    step = "launching the overlay";
    Oskin::Launch();  // its result is not needed; it never throws
  } catch (const std::exception& e) {
    Error(std::string("Initialize: ") + step + " failed, so the overlay is not started: " + e.what());
    return;
  } catch (...) {
    Error(std::string("Initialize: ") + step + " failed, so the overlay is not started");
    return;
  }
  object().SetSurviveSceneLoads(true);
  detail::CheckSurvivesAsRoot(object(), className);
}

}  // namespace VorbelSDK
