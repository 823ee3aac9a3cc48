#pragma once
// What feeds the run's timeline (engine/core/timeline.hpp) in the game: every engine log
// line, as a "hub" line when it is a hub action ("EVT: main:start_trash" becomes the text
// "main:start_trash") and a "log" line otherwise, and every analytics event the stand-in
// records, as an "analytics" line holding the event's JSON. Ad, consent and shipping lines
// come from their own code through Timeline::Note.
//
// The engine's log and the analytics stand-in have one observer each; LogTap and
// AnalyticsTap share them among the app's listeners (the timeline, a run recorder, the
// event sender). Main thread only for wiring; listeners run on the reporting thread, under
// the reporter's lock, and must not log (log listeners) or call the stand-in (analytics
// listeners).
#include <functional>
#include <string>

#include "engine/core/log.hpp"

namespace zem {
class Engine;
namespace sdk {
class DesktopAnalytics;
struct AnalyticsEvent;
}  // namespace sdk
}  // namespace zem

namespace zem::app {

class LogTap {
 public:
  // Adds a listener to the engine's log lines (installs the engine's observer once).
  static void Listen(Engine& engine, std::function<void(const LogLine&)> listener);
};

class AnalyticsTap {
 public:
  // Adds a listener to the events the stand-in records (installs its listener once).
  static void Listen(Engine& engine, sdk::DesktopAnalytics& analytics,
                     std::function<void(const sdk::AnalyticsEvent&, const std::string& json)> listener);
};

// The hub action of a log line ("main:start_trash" from "EVT: main:start_trash"), or "".
std::string HubAction(const std::string& text);

// Turns the engine's timeline on (into path when not empty; in memory too when capture)
// and feeds it the log and the stand-in's events (analytics may be nullptr). False with a
// message when the file cannot be written.
bool WireTimeline(Engine& engine, sdk::DesktopAnalytics* analytics, const std::string& path, bool capture,
                  std::string* error);

}  // namespace zem::app
