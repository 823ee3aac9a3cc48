#pragma once
// Stand-in for the analytics SDK: progression and design events kept in memory (tests read
// them) and appended as JSON lines to <data dir>/analytics.jsonl. It sends nothing over the
// network. Thread-safe: the overlay delivers events from its own thread.
#include <optional>
#include <string>
#include <vector>

namespace zem::sdk {

enum class ProgressionStatus { Start, Complete, Fail };

struct AnalyticsEvent {
  enum class Kind { Progression, Design } kind = Kind::Progression;
  ProgressionStatus status = ProgressionStatus::Start;
  std::string p0;
  std::optional<std::string> p1, p2;
  std::optional<int> score;
  std::string id;     // design events
  float value = 0;    // design events
};

namespace Analytics {
void AddProgressionEvent(ProgressionStatus status, const std::string& p0, const std::optional<std::string>& p1,
                         const std::optional<std::string>& p2, std::optional<int> score);
void AddDesignEvent(const std::string& id, float value);
// Submission on/off (the consent flow switches it); events sent while off are dropped.
void SetEnabledEventSubmission(bool on);
bool EventSubmissionEnabled();
// File the events go to; "" = none. Default: <data dir>/analytics.jsonl, set by the app.
void SetOutputFile(const std::string& path);
std::vector<AnalyticsEvent> Events();
void ClearEvents();
}  // namespace Analytics

}  // namespace zem::sdk
