#include "sdk/analytics/analytics_sdk.hpp"

#include <fstream>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/log.hpp"

namespace zem::sdk::Analytics {
namespace {

struct State {
  std::mutex mutex;
  bool submission = true;
  std::vector<AnalyticsEvent> events;
  std::string path;
  std::unique_ptr<std::ofstream> file;
  bool fileFailedSaid = false;
};

State& S() {
  static State* s = new State();  // the overlay's thread may still report during exit
  return *s;
}

const char* StatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Start:
      return "Start";
    case ProgressionStatus::Complete:
      return "Complete";
    case ProgressionStatus::Fail:
      return "Fail";
  }
  return "Start";
}

nlohmann::json ToJson(const AnalyticsEvent& e) {
  nlohmann::json j;
  if (e.kind == AnalyticsEvent::Kind::Design) {
    j["kind"] = "design";
    j["id"] = e.id;
    j["value"] = e.value;
    return j;
  }
  j["kind"] = "progression";
  j["status"] = StatusName(e.status);
  j["p0"] = e.p0;
  j["p1"] = e.p1 ? nlohmann::json(*e.p1) : nlohmann::json(nullptr);
  j["p2"] = e.p2 ? nlohmann::json(*e.p2) : nlohmann::json(nullptr);
  j["score"] = e.score ? nlohmann::json(*e.score) : nlohmann::json(nullptr);
  return j;
}

// Called with the lock held.
void Record(State& s, AnalyticsEvent e) {
  if (!s.submission) return;
  if (s.file) {
    // Invalid UTF-8 in a name is replaced rather than thrown: an event never fails the caller.
    *s.file << ToJson(e).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    s.file->flush();
    if (!*s.file && !s.fileFailedSaid) {
      s.fileFailedSaid = true;
      Log::Error("analytics: cannot write to " + s.path + "; events stay in memory only");
    }
  }
  s.events.push_back(std::move(e));
}

}  // namespace

void AddProgressionEvent(ProgressionStatus status, const std::string& p0, const std::optional<std::string>& p1,
                         const std::optional<std::string>& p2, std::optional<int> score) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Progression;
  e.status = status;
  e.p0 = p0;
  e.p1 = p1;
  e.p2 = p2;
  e.score = score;
  State& s = S();
  std::lock_guard lock(s.mutex);
  Record(s, std::move(e));
}

void AddDesignEvent(const std::string& id, float value) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Design;
  e.id = id;
  e.value = value;
  State& s = S();
  std::lock_guard lock(s.mutex);
  Record(s, std::move(e));
}

void SetEnabledEventSubmission(bool on) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.submission = on;
}

bool EventSubmissionEnabled() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.submission;
}

void SetOutputFile(const std::string& path) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.file.reset();
  s.path = path;
  s.fileFailedSaid = false;
  if (path.empty()) return;
  auto f = std::make_unique<std::ofstream>(path, std::ios::app | std::ios::binary);
  if (!*f) {
    s.fileFailedSaid = true;
    Log::Error("analytics: cannot open " + path + "; events stay in memory only");
    return;
  }
  s.file = std::move(f);
}

std::vector<AnalyticsEvent> Events() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return s.events;
}

void ClearEvents() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.events.clear();
}

}  // namespace zem::sdk::Analytics
