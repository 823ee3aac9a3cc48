#include "sdk/analytics/analytics_sdk.hpp"

#include <fstream>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"

namespace zem::sdk {

struct DesktopAnalytics::State {
  mutable std::mutex mutex;
  bool submission = true;
  std::vector<AnalyticsEvent> events;
  std::string path;
  std::unique_ptr<std::ofstream> file;
  bool fileFailedSaid = false;
};

namespace {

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

}  // namespace

DesktopAnalytics::DesktopAnalytics() : s_(std::make_unique<State>()) {}
DesktopAnalytics::~DesktopAnalytics() = default;

// Called with the lock held.
void DesktopAnalytics::Record(AnalyticsEvent e) {
  State& s = *s_;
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

void DesktopAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& p0,
                                           const std::optional<std::string>& p1,
                                           const std::optional<std::string>& p2, std::optional<int> score) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Progression;
  e.status = status;
  e.p0 = p0;
  e.p1 = p1;
  e.p2 = p2;
  e.score = score;
  std::lock_guard lock(s_->mutex);
  Record(std::move(e));
}

void DesktopAnalytics::AddDesignEvent(const std::string& id, float value) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Design;
  e.id = id;
  e.value = value;
  std::lock_guard lock(s_->mutex);
  Record(std::move(e));
}

void DesktopAnalytics::SetEnabledEventSubmission(bool on) {
  std::lock_guard lock(s_->mutex);
  s_->submission = on;
}

bool DesktopAnalytics::EventSubmissionEnabled() const {
  std::lock_guard lock(s_->mutex);
  return s_->submission;
}

void DesktopAnalytics::SetOutputFile(const std::string& path) {
  State& s = *s_;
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

std::vector<AnalyticsEvent> DesktopAnalytics::Events() const {
  std::lock_guard lock(s_->mutex);
  return s_->events;
}

void DesktopAnalytics::ClearEvents() {
  std::lock_guard lock(s_->mutex);
  s_->events.clear();
}

namespace Analytics {
namespace {
// The implementation of one engine.
struct Slot {
  std::unique_ptr<AnalyticsSdk> sdk = std::make_unique<DesktopAnalytics>();
};
}  // namespace

AnalyticsSdk& Current() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) {
    Log::Error("Analytics: no engine; the event is dropped");
    static NullAnalytics none;
    return none;
  }
  return *e->State<Slot>().sdk;
}

void Use(Engine& engine, std::unique_ptr<AnalyticsSdk> sdk) {
  engine.State<Slot>().sdk = sdk ? std::move(sdk) : std::make_unique<NullAnalytics>();
}

DesktopAnalytics* StandIn() {
  Engine* e = Engine::CurrentOrNull();
  return e ? dynamic_cast<DesktopAnalytics*>(e->State<Slot>().sdk.get()) : nullptr;
}

}  // namespace Analytics
}  // namespace zem::sdk
