#pragma once
// The analytics SDK seam. AnalyticsSdk is what the services call; each engine has one
// implementation, chosen by the engine's owner when a session opens (Analytics::Use):
//  - DesktopAnalytics, the stand-in (below). The default when nothing was chosen.
//  - NullAnalytics: accepts everything, keeps nothing, never has a remote configuration.
// Events (progression, design, ad impressions) may be sent from any thread: the overlay
// delivers events from its own. Everything else (start-up, remote configuration, the
// updated notification) is main-thread only. Choose the implementation on the main thread
// before other threads report.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine_seam.hpp"
#include "engine/core/event.hpp"

namespace zem {
class Engine;
}

namespace zem::sdk {

enum class ProgressionStatus { Start, Complete, Fail };

// One impression of an ad with the revenue it earned, as the ad SDK reports it.
struct AdImpression {
  std::string network;   // the ad network that served it
  std::string adUnit;    // ad unit id
  std::string format;    // "interstitial", "rewarded", "banner"
  double revenue = 0;    // in currency units
  std::string currency;  // "USD"
};

struct AnalyticsEvent {
  enum class Kind { Progression, Design, AdImpression } kind = Kind::Progression;
  ProgressionStatus status = ProgressionStatus::Start;
  std::string p0;
  std::optional<std::string> p1, p2;
  std::optional<int> score;
  std::string id;           // design events
  float value = 0;          // design events
  AdImpression impression;  // ad impression events
};

// Given its engine by the seam (Use): engine() is where its callbacks and widgets go.
class AnalyticsSdk : public EngineBound {
 public:
  virtual ~AnalyticsSdk() = default;
  virtual void AddProgressionEvent(ProgressionStatus status, const std::string& p0,
                                   const std::optional<std::string>& p1, const std::optional<std::string>& p2,
                                   std::optional<int> score) = 0;
  virtual void AddDesignEvent(const std::string& id, float value) = 0;
  // Submission on/off (the consent flow switches it); events sent while off are dropped.
  virtual void SetEnabledEventSubmission(bool on) = 0;
  virtual bool EventSubmissionEnabled() const = 0;

  // Starts the SDK; its remote configuration is fetched from then on. Later calls do nothing.
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;

  // The SDK's own answer whether its remote configuration is ready.
  virtual bool IsRemoteConfigsReady() const = 0;
  // The whole remote configuration as one text (compact JSON); "" while there is none.
  virtual std::string GetRemoteConfigsContentAsString() const = 0;
  // The value under key as text, or defaultValue when the key is not in the configuration
  // (or there is none yet). An absent default gives an absent value; "" is a real value.
  virtual std::optional<std::string> GetRemoteConfigsValueAsString(
      const std::string& key, const std::optional<std::string>& defaultValue) const = 0;
  // Raised on the main thread every time the remote configuration was updated.
  virtual Event<>& RemoteConfigsUpdated() = 0;

  // From now on, ad impressions that the ad SDK reports (ReportAdImpression) are recorded
  // as ad revenue events; before, they are dropped.
  virtual void StartAdImpressionListening() = 0;
  virtual bool ListensToAdImpressions() const = 0;
  // Where the ad SDK's impression notifications arrive. Any thread.
  virtual void ReportAdImpression(const AdImpression& impression) = 0;

  // Called by the engine once per frame, at its start, on the main thread.
  virtual void Tick() {}
  // Puts every event recorded so far where it survives the process being ended without a
  // quit (the application sent to the background). Main thread.
  virtual void Flush() {}
};

// Where the stand-in's remote configuration comes from.
struct RemoteConfigSource {
  // A local JSON file holding one object of keys and values; "" = none.
  std::string file;
  // When set, the configuration is fetched from here with a GET (engine/web) instead, and
  // the last good answer is kept in the store for a start without network.
  std::string url;
  // Real seconds from Initialize until the configuration is read or fetched.
  float readyDelaySeconds = 1.5f;
  // Time limits of the fetch.
  float fetchTimeoutSeconds = 10;
};

// The local stand-in. Events are kept in memory (tests read them) and appended as JSON lines
// to a file (<data dir>/analytics.jsonl in the game); nothing is sent anywhere. The remote
// configuration is read from a local file, or fetched by GET from a configured URL, once,
// readyDelaySeconds of real time after Initialize. The document must be one JSON object;
// string values are given as they are, other values as their JSON text. A document that
// cannot be used (not JSON, not an object) is one error line and leaves the configuration
// as it was. A fetched document that was used is kept in the store under
// kKeptRemoteConfigKey; when a later fetch fails or is unusable and there is no
// configuration yet, the kept one is used. It does not ask for tracking authorization (no
// such prompt on the desktop) and does not refresh the configuration after it arrived.
//
// The submission switch is kept in the store under kKeptSubmissionKey (1 on, 0 off; absent
// = on), as a real SDK keeps it: a stand-in made while the engine's store is open starts
// with the switch of the last run, so a refusal holds from the first event. Make it on the
// main thread, after the store is opened. With no store open it keeps the switch in memory.
class DesktopAnalytics : public AnalyticsSdk {
 public:
  static constexpr const char* kKeptRemoteConfigKey = "sdk.analytics.remote_config";
  static constexpr const char* kKeptSubmissionKey = "sdk.analytics.event_submission";

  DesktopAnalytics();
  ~DesktopAnalytics() override;

  void AddProgressionEvent(ProgressionStatus status, const std::string& p0, const std::optional<std::string>& p1,
                           const std::optional<std::string>& p2, std::optional<int> score) override;
  void AddDesignEvent(const std::string& id, float value) override;
  void SetEnabledEventSubmission(bool on) override;
  bool EventSubmissionEnabled() const override;

  void Initialize() override;
  bool IsInitialized() const override;
  bool IsRemoteConfigsReady() const override;
  std::string GetRemoteConfigsContentAsString() const override;
  std::optional<std::string> GetRemoteConfigsValueAsString(
      const std::string& key, const std::optional<std::string>& defaultValue) const override;
  Event<>& RemoteConfigsUpdated() override;
  void StartAdImpressionListening() override;
  bool ListensToAdImpressions() const override;
  void ReportAdImpression(const AdImpression& impression) override;
  void Tick() override;
  // The file's buffer to the system (each line already goes there as it is written).
  void Flush() override;

  // Where the remote configuration comes from; set before Initialize.
  void SetRemoteConfigSource(RemoteConfigSource source);
  // The address (redacted) of a fetch of the remote configuration whose answer has not been
  // taken yet (under way, or still to be sent after the delay); "" when none is awaited.
  std::string AwaitedFetchUrl() const;
  // Tests: the configuration arrives now (as if read or fetched): a usable document becomes
  // the content and raises the updated notification; an unusable one is an error line.
  // Returns whether the document was used.
  bool SetRemoteConfigContent(const std::string& document);
  // Tests: the updated notification without a change.
  void RaiseRemoteConfigsUpdated();

  // File the events are appended to; "" = none (the start).
  void SetOutputFile(const std::string& path);
  // Events recorded (submitted while submission was on), in order.
  std::vector<AnalyticsEvent> Events() const;
  void ClearEvents();
  // Called with every event recorded from now on and its JSON line (as in the file), on
  // the reporting thread, before the line reaches the file; the stand-in is locked
  // meanwhile, so the listener must not call it. An empty function removes it.
  void SetEventListener(std::function<void(const AnalyticsEvent&, const std::string& json)> listener);

 private:
  void Record(AnalyticsEvent e);
  bool Apply(const std::string& document, const std::string& from);
  void Load();
  void FetchEnded();
  void UseKept();
  struct State;
  struct RemoteConfig;
  std::unique_ptr<State> s_;
  std::unique_ptr<RemoteConfig> rc_;
};

class NullAnalytics : public AnalyticsSdk {
 public:
  void AddProgressionEvent(ProgressionStatus, const std::string&, const std::optional<std::string>&,
                           const std::optional<std::string>&, std::optional<int>) override {}
  void AddDesignEvent(const std::string&, float) override {}
  void SetEnabledEventSubmission(bool) override {}
  bool EventSubmissionEnabled() const override { return false; }
  void Initialize() override {}
  bool IsInitialized() const override { return false; }
  bool IsRemoteConfigsReady() const override { return false; }
  std::string GetRemoteConfigsContentAsString() const override { return {}; }
  std::optional<std::string> GetRemoteConfigsValueAsString(const std::string&,
                                                           const std::optional<std::string>& def) const override {
    return def;
  }
  Event<>& RemoteConfigsUpdated() override { return updated_; }
  void StartAdImpressionListening() override {}
  bool ListensToAdImpressions() const override { return false; }
  void ReportAdImpression(const AdImpression&) override {}

 private:
  Event<> updated_;
};

namespace Analytics {
// The engine's implementation: NullAnalytics until the session (or a test) chooses one with Use.
AnalyticsSdk& Of(Engine& engine);
// Chooses the engine's implementation (replacing the previous one; nullptr = NullAnalytics); from
// then on it is ticked once a frame.
AnalyticsSdk& Use(Engine& engine, std::unique_ptr<AnalyticsSdk> sdk);
// The engine's desktop stand-in, or nullptr when another implementation was chosen (the
// app's debug keys and tests read the one the session chose).
DesktopAnalytics* StandIn(const Engine& engine);
// Installs a new desktop stand-in as the engine's implementation (Use) and returns it: tests
// drive the stand-in they install.
DesktopAnalytics& UseStandIn(Engine& engine);
}  // namespace Analytics

}  // namespace zem::sdk
