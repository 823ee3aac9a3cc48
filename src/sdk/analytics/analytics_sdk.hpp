#pragma once
// The analytics SDK seam. AnalyticsSdk is what the services call; each engine has one
// implementation, chosen by the engine's owner when a session opens (Analytics::Use):
//  - DesktopAnalytics, the stand-in: progression and design events kept in memory (tests
//    read them) and appended as JSON lines to a file (<data dir>/analytics.jsonl in the
//    game). It sends nothing over the network. The default when nothing was chosen.
//  - NullAnalytics: accepts everything and keeps nothing.
// Implementations are thread-safe: the overlay delivers events from its own thread. Choose
// the implementation on the main thread before other threads report.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zem {
class Engine;
}

namespace zem::sdk {

enum class ProgressionStatus { Start, Complete, Fail };

struct AnalyticsEvent {
  enum class Kind { Progression, Design } kind = Kind::Progression;
  ProgressionStatus status = ProgressionStatus::Start;
  std::string p0;
  std::optional<std::string> p1, p2;
  std::optional<int> score;
  std::string id;   // design events
  float value = 0;  // design events
};

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk() = default;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& p0,
                                   const std::optional<std::string>& p1, const std::optional<std::string>& p2,
                                   std::optional<int> score) = 0;
  virtual void AddDesignEvent(const std::string& id, float value) = 0;
  // Submission on/off (the consent flow switches it); events sent while off are dropped.
  virtual void SetEnabledEventSubmission(bool on) = 0;
  virtual bool EventSubmissionEnabled() const = 0;
};

// The local stand-in.
class DesktopAnalytics : public AnalyticsSdk {
 public:
  DesktopAnalytics();
  ~DesktopAnalytics() override;

  void AddProgressionEvent(ProgressionStatus status, const std::string& p0, const std::optional<std::string>& p1,
                           const std::optional<std::string>& p2, std::optional<int> score) override;
  void AddDesignEvent(const std::string& id, float value) override;
  void SetEnabledEventSubmission(bool on) override;
  bool EventSubmissionEnabled() const override;

  // File the events are appended to; "" = none (the start).
  void SetOutputFile(const std::string& path);
  // Events recorded (submitted while submission was on), in order.
  std::vector<AnalyticsEvent> Events() const;
  void ClearEvents();

 private:
  void Record(AnalyticsEvent e);
  struct State;
  std::unique_ptr<State> s_;
};

class NullAnalytics : public AnalyticsSdk {
 public:
  void AddProgressionEvent(ProgressionStatus, const std::string&, const std::optional<std::string>&,
                           const std::optional<std::string>&, std::optional<int>) override {}
  void AddDesignEvent(const std::string&, float) override {}
  void SetEnabledEventSubmission(bool) override {}
  bool EventSubmissionEnabled() const override { return false; }
};

namespace Analytics {
// The current engine's implementation. With no engine: an error line and a NullAnalytics.
AnalyticsSdk& Current();
// Chooses the engine's implementation (replacing the previous one).
void Use(Engine& engine, std::unique_ptr<AnalyticsSdk> sdk);
// The current engine's stand-in, or nullptr when another implementation was chosen or there
// is no engine. Tests drive and read it directly.
DesktopAnalytics* StandIn();
}  // namespace Analytics

}  // namespace zem::sdk
