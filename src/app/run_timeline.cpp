/*
 * Passes engine log lines and analytics events on to several listeners, and uses that to feed the
 * timeline. Each tap installs one callback at its source, which walks a mutex-guarded list that
 * later Listen calls extend. WireTimeline opens the outputs first, then registers its own
 * listeners through the taps.
 */
#include "app/run_timeline.hpp"

#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/json_text.hpp"
#include "engine/core/timeline.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace zem::app {
namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

// The listeners of one engine. Shared with the observer, which the log may call from any
// thread; listeners are only added on the main thread before other threads log.
struct Listeners {
  std::mutex mutex;
  std::vector<std::function<void(const LogLine&)>> all;
};

// Held by the engine; a null list means the log observer is not installed yet.
struct TapState {
  std::shared_ptr<Listeners> listeners;
};

struct EventListeners {
  std::mutex mutex;
  std::vector<std::function<void(const sdk::AnalyticsEvent&, const std::string&)>> all;
};

struct AnalyticsTapState {
  const sdk::DesktopAnalytics* wired = nullptr;
  std::shared_ptr<EventListeners> listeners;
};

}  // namespace

void LogTap::Listen(Engine& engine, std::function<void(const LogLine&)> listener) {
  TapState& tap = engine.State<TapState>();
  if (!tap.listeners) {
    tap.listeners = std::make_shared<Listeners>();
    // The callback owns a share of the list, so the list lives as long as either holder. The mutex
    // is not recursive and stays locked while listeners run, so a listener must not call Listen.
    engine.logSinks().SetObserver([l = tap.listeners](const LogLine& line) {
      std::lock_guard lock(l->mutex);
      for (auto& fn : l->all) fn(line);
    });
  }
  std::lock_guard lock(tap.listeners->mutex);
  tap.listeners->all.push_back(std::move(listener));
}

void AnalyticsTap::Listen(Engine& engine, sdk::DesktopAnalytics& analytics,
                          std::function<void(const sdk::AnalyticsEvent&, const std::string&)> listener) {
  AnalyticsTapState& tap = engine.State<AnalyticsTapState>();
  if (tap.wired != &analytics) {
    tap.wired = &analytics;
    tap.listeners = std::make_shared<EventListeners>();
    analytics.SetEventListener([l = tap.listeners](const sdk::AnalyticsEvent& e, const std::string& json) {
      std::lock_guard lock(l->mutex);
      for (auto& fn : l->all) fn(e, json);
    });
  }
  std::lock_guard lock(tap.listeners->mutex);
  tap.listeners->all.push_back(std::move(listener));
}

std::string HubAction(const std::string& text) {
  static const std::string kPrefix = "EVT: ";
  // Text shorter than the prefix simply fails to match. A bare "EVT: " also gives "", so it is
  // noted as an ordinary log line.
  return text.compare(0, kPrefix.size(), kPrefix) == 0 ? text.substr(kPrefix.size()) : std::string();
}

bool WireTimeline(Engine& engine, sdk::DesktopAnalytics* analytics, const std::string& path, bool capture,
                  std::string* error) {
  // Comes before any listener is added, so a failed open leaves the taps untouched.
  if (!path.empty() && !Timeline::Open(engine, path, error)) return false;
  if (capture) Timeline::Capture(engine);
  if (path.empty() && !capture) return true;
  // Each call that gets here adds another listener, so wiring one engine twice would note every
  // line twice.
  LogTap::Listen(engine, [](const LogLine& line) {
    if (std::string action = HubAction(line.text); !action.empty()) {
      Timeline::Note("hub", action);
      return;
    }
    // Builds members without the outer braces; message and context go through AppendJsonString
    // because they may hold quotes.
    std::string fields = "\"level\":\"";
    fields += LevelName(line.level);
    fields += "\",\"text\":";
    AppendJsonString(fields, line.text);
    if (!line.context.empty()) {
      fields += ",\"context\":";
      AppendJsonString(fields, line.context);
    }
    Timeline::NoteFields("log", fields);
  });
  if (analytics)
    AnalyticsTap::Listen(engine, *analytics, [](const sdk::AnalyticsEvent&, const std::string& json) {
      // The event is already JSON, so it goes in unquoted as a nested value.
      Timeline::NoteFields("analytics", "\"event\":" + json);
    });
  return true;
}

}  // namespace zem::app
