/*
 * Records analytics events on this machine and serves a remote configuration read from a file or
 * fetched by GET. Events from any thread meet at one lock and go through Record to the listener,
 * the output file and the list in memory. The configuration has no lock and stays on the main
 * thread: Initialize sets a due time, Tick waits for it and starts Load once, and Apply is the one
 * place that replaces the configuration. When a fetch brings nothing usable, UseKept turns to the
 * copy in the store.
 */
#include "sdk/analytics/analytics_sdk.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/json_depth.hpp"
#include "engine/core/line_file.hpp"
#include "engine/core/log.hpp"
#include "engine/core/timeline.hpp"
#include "engine/store/store.hpp"
#include "engine/web/redacted_url.hpp"
#include "engine/web/web_request.hpp"
#include "sdk/seam/sdk_seam.hpp"

namespace zem::sdk {
namespace {
using Seam = SdkSeam<AnalyticsSdk, DesktopAnalytics, NullAnalytics, SystemOrder::kAnalyticsSdk>;
}  // namespace

// The event side's state, shared between threads: after construction it is read and written only
// with the mutex held. RemoteConfig is kept apart because it has no lock.
struct DesktopAnalytics::State {
  mutable std::mutex mutex;
  bool submission = true;
  bool listensToImpressions = false;
  std::vector<AnalyticsEvent> events;
  std::string path;
  LineFile file;
  // True once a failure to open or write has gone to the console; later ones go to the log only.
  // SetOutputFile clears it, so a new file gets its own console message.
  bool fileFailedSaid = false;
  std::function<void(const AnalyticsEvent&, const std::string&)> listener;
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
  // Reached only by a value outside the enum. With no default case above, a compiler can warn when
  // a new enumerator is not handled.
  return "Start";
}

// Each kind writes only its own fields, and "kind" tells a reader which to expect. A design event
// "level" with value 2.5 becomes {"id":"level","kind":"design","value":2.5}, as the library sorts
// the keys.
nlohmann::json ToJson(const AnalyticsEvent& e) {
  nlohmann::json j;
  if (e.kind == AnalyticsEvent::Kind::AdImpression) {
    j["kind"] = "ad_impression";
    j["network"] = e.impression.network;
    j["ad_unit"] = e.impression.adUnit;
    j["format"] = e.impression.format;
    j["revenue"] = e.impression.revenue;
    j["currency"] = e.impression.currency;
    return j;
  }
  if (e.kind == AnalyticsEvent::Kind::Design) {
    j["kind"] = "design";
    j["id"] = e.id;
    j["value"] = e.value;
    return j;
  }
  j["kind"] = "progression";
  j["status"] = StatusName(e.status);
  j["p0"] = e.p0;
  // Absent parts are written as null, not left out, so progression lines all have the same keys
  // and a missing score differs from a score of 0.
  j["p1"] = e.p1 ? nlohmann::json(*e.p1) : nlohmann::json(nullptr);
  j["p2"] = e.p2 ? nlohmann::json(*e.p2) : nlohmann::json(nullptr);
  j["score"] = e.score ? nlohmann::json(*e.score) : nlohmann::json(nullptr);
  return j;
}

// Indent -1 puts the value on one line, and newlines inside strings are escaped, so one event can
// never spread over two lines of the file.
std::string Dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Bounds the file read, the fetched response and the check in Unusable alike. The messages in
// Unusable spell out both limits, so change them together.
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024;
constexpr int kMaxNesting = 64;

// Why the document is not a usable configuration, or "" when it is (then *out holds it).
std::string Unusable(const std::string& document, nlohmann::json* out) {
  // Size and nesting are checked before parsing, so an oversized document costs no parse. Exactly
  // 1048576 bytes or 64 levels still pass.
  if (document.size() > kMaxDocumentBytes) return "larger than 1 MiB";
  if (JsonNesting(document) > kMaxNesting) return "nested deeper than 64 levels";
  // The last argument turns exceptions off; a syntax error comes back as a discarded value
  // instead.
  nlohmann::json j = nlohmann::json::parse(document, nullptr, false);
  if (j.is_discarded()) return "not valid JSON";
  if (!j.is_object()) return "not a JSON object of keys and values";
  *out = std::move(j);
  return "";
}

// Reads a configuration file whole: a regular file only, its size checked before anything is
// read (a device or a pipe would never end).
// Through the program's one file reader: a regular file of at most 1 MiB, checked before
// anything is read.
bool ReadConfigFile(const std::string& path, std::string* text, std::string* why) {
  FileText read = ReadFile(path, kMaxDocumentBytes);
  if (!read.ok()) {
    *why = read.error;
    return false;
  }
  *text = std::move(read.text);
  return true;
}

}  // namespace

// Main-thread state. The three flags only go from false to true; ready can come first, through
// SetRemoteConfigContent.
struct DesktopAnalytics::RemoteConfig {
  RemoteConfigSource source;
  bool initialized = false;
  bool loadStarted = false;
  double dueAt = 0;  // the engine's real time at which the configuration is read or fetched
  bool ready = false;
  nlohmann::json config = nlohmann::json::object();
  // The compact dump of config, not the source's own text: { "a": 1 } is held as {"a":1}. Apply
  // sets both together.
  std::string content;
  Event<> updated;
  // Holds a value from Load until FetchEnded takes the answer; Tick and AwaitedFetchUrl read that
  // as "under way".
  std::optional<web::WebRequest> fetch;
};

// Only a stored 1 reads as on; an absent key gives the default 1, and any other number is off.
DesktopAnalytics::DesktopAnalytics() : s_(std::make_unique<State>()), rc_(std::make_unique<RemoteConfig>()) {
  // A switch turned off in an earlier run holds from the first event of this one.
  if (KeyValueStore* store = KeyValueStore::DefaultIfOpen()) s_->submission = store->GetInt(kKeptSubmissionKey, 1) == 1;
}
DesktopAnalytics::~DesktopAnalytics() = default;

// Called with the lock held.
void DesktopAnalytics::Record(AnalyticsEvent e) {
  State& s = *s_;
  // Checked under the same lock as the recording, so once the switch is off no later event reaches
  // the listener, the file or memory.
  if (!s.submission) return;
  std::string line;
  // Invalid UTF-8 in a name is replaced rather than thrown: an event never fails the caller.
  if (s.file.isOpen() || s.listener) line = Dump(ToJson(e));
  // Runs with the lock held, and std::mutex is not recursive: a listener that reports an event or
  // reads Events would lock it a second time.
  if (s.listener) s.listener(e, line);
  // Each event is one whole line or nothing; the first that cannot be written says so on the
  // console, as a save that cannot be written does.
  if (std::string why; s.file.isOpen() && !s.file.Append(line, &why)) {
    if (!s.fileFailedSaid)
      Log::Console(LogLevel::Error,
                   "analytics: cannot write to " + s.path + " (" + why + "); events of this run stay in memory only");
    else
      Log::Error("analytics: cannot write an event to " + s.path + " (" + why + ")");
    s.fileFailedSaid = true;
  }
  // Comes last because it moves the event away, and also runs after a failed write, so memory
  // still has the event.
  s.events.push_back(std::move(e));
}

void DesktopAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& p0,
                                           const std::optional<std::string>& p1, const std::optional<std::string>& p2,
                                           std::optional<int> score) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::Progression;
  e.status = status;
  e.p0 = p0;
  e.p1 = p1;
  e.p2 = p2;
  e.score = score;
  // The event is built before the lock is taken, so copying the strings does not hold up other
  // reporting threads.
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
  {
    // The lock covers the switch alone; the store and the timeline are called after it is
    // released, so reporting threads do not wait for them.
    std::lock_guard lock(s_->mutex);
    s_->submission = on;
  }
  if (KeyValueStore* store = KeyValueStore::DefaultIfOpen()) store->SetInt(kKeptSubmissionKey, on ? 1 : 0);
  Timeline::Note("consent", on ? "analytics event submission on" : "analytics event submission off");
}

bool DesktopAnalytics::EventSubmissionEnabled() const {
  std::lock_guard lock(s_->mutex);
  return s_->submission;
}

void DesktopAnalytics::SetOutputFile(const std::string& path) {
  State& s = *s_;
  std::lock_guard lock(s.mutex);
  s.file.Close();
  s.path = path;
  s.fileFailedSaid = false;
  // An empty path ends here with the previous file closed: that is how file output is turned off.
  if (path.empty()) return;
  std::string why;
  if (!s.file.Open(path, &why)) {
    s.fileFailedSaid = true;
    Log::Console(LogLevel::Error, "analytics: cannot open " + path + " (" + why + "); events stay in memory only");
  }
}

// Each line reaches the file in one write as it is logged (LineFile), so nothing waits in a
// buffer of ours: a process killed after this has every line logged so far on disk.
void DesktopAnalytics::Flush() {}

void DesktopAnalytics::StartAdImpressionListening() {
  std::lock_guard lock(s_->mutex);
  s_->listensToImpressions = true;
}

bool DesktopAnalytics::ListensToAdImpressions() const {
  std::lock_guard lock(s_->mutex);
  return s_->listensToImpressions;
}

void DesktopAnalytics::ReportAdImpression(const AdImpression& impression) {
  AnalyticsEvent e;
  e.kind = AnalyticsEvent::Kind::AdImpression;
  e.impression = impression;
  std::lock_guard lock(s_->mutex);
  // An impression needs both switches: listening here and submission in Record. One that comes too
  // early is dropped, not held for later.
  if (!s_->listensToImpressions) return;
  Record(std::move(e));
}

// --- start-up and remote configuration (main thread) ------------------------------------

void DesktopAnalytics::SetRemoteConfigSource(RemoteConfigSource source) { rc_->source = std::move(source); }

void DesktopAnalytics::Initialize() {
  RemoteConfig& rc = *rc_;
  if (rc.initialized) return;
  rc.initialized = true;
  Engine* engine = this->engine();
  if (!engine) {
    Log::Error("analytics: initialized before it was given to an engine; the remote configuration is never read");
    return;
  }
  // A negative delay or NaN fails the comparison and counts as 0. With the clock at 12 and a delay
  // of 1.5, the load is due at 13.5.
  const float delay = rc.source.readyDelaySeconds > 0 ? rc.source.readyDelaySeconds : 0;
  rc.dueAt = engine->clock().unscaledTime + delay;
  // The URL wins over the file, in the same order as in Load; keep the two in step or this line
  // names the wrong source.
  const std::string from = !rc.source.url.empty()    ? web::RedactedUrl(rc.source.url)
                           : !rc.source.file.empty() ? rc.source.file
                                                     : std::string("nowhere (no source set)");
  std::ostringstream line;
  line << "analytics: initialized (local stand-in, events stay on this machine); remote configuration from " << from
       << " in " << delay << " s";
  Log::Info(line.str());
}

bool DesktopAnalytics::IsInitialized() const { return rc_->initialized; }
bool DesktopAnalytics::IsRemoteConfigsReady() const { return rc_->ready; }
std::string DesktopAnalytics::GetRemoteConfigsContentAsString() const { return rc_->content; }

std::optional<std::string> DesktopAnalytics::GetRemoteConfigsValueAsString(
    const std::string& key, const std::optional<std::string>& defaultValue) const {
  const RemoteConfig& rc = *rc_;
  // Strings come back without quotes, other values as JSON text: "abc" gives abc and [1, 2] gives
  // [1,2]. The string "12" and the number 12 therefore read alike, and an empty string is returned
  // as a value, not replaced by the default.
  auto it = rc.config.find(key);
  if (!rc.ready || it == rc.config.end() || it->is_null()) return defaultValue;  // null reads as absent
  return it->is_string() ? it->get<std::string>() : Dump(*it);
}

Event<>& DesktopAnalytics::RemoteConfigsUpdated() { return rc_->updated; }

void DesktopAnalytics::RaiseRemoteConfigsUpdated() { rc_->updated.Raise(); }

// Takes the path of a real answer but leaves the store alone, since only FetchEnded writes the
// kept copy. It needs no Initialize.
bool DesktopAnalytics::SetRemoteConfigContent(const std::string& document) { return Apply(document, "a test"); }

bool DesktopAnalytics::Apply(const std::string& document, const std::string& from) {
  RemoteConfig& rc = *rc_;
  nlohmann::json config;
  // Parsed into a local first, so a refused document leaves config, content and ready as they
  // were.
  if (std::string why = Unusable(document, &config); !why.empty()) {
    Log::Error("analytics: the remote configuration from " + from + " is " + why +
               "; the previous configuration stays");
    return false;
  }
  rc.config = std::move(config);
  rc.content = Dump(rc.config);
  rc.ready = true;
  Log::Info("analytics: remote configuration ready from " + from + " (" + std::to_string(rc.config.size()) +
            (rc.config.size() == 1 ? " key)" : " keys)"));
  // Raised after all three fields are set, so a handler that reads the configuration finds the new
  // one.
  rc.updated.Raise();
  return true;
}

void DesktopAnalytics::Tick() {
  RemoteConfig& rc = *rc_;
  // Has to come before the return below: loadStarted is already true while a fetch is under way,
  // so the answer would never be taken.
  if (rc.fetch && rc.fetch->done()) FetchEnded();
  if (!rc.initialized || rc.loadStarted) return;
  Engine* engine = this->engine();
  if (!engine || engine->clock().unscaledTime < rc.dueAt) return;
  // Set before Load and never cleared, so a load that fails is not tried again every frame.
  rc.loadStarted = true;
  Load();
}

void DesktopAnalytics::Load() {
  RemoteConfig& rc = *rc_;
  const RemoteConfigSource& src = rc.source;
  if (!src.url.empty()) {
    web::Limits limits;
    // A timeout of 0 or less becomes 10 seconds. Connecting gets at most 5 of the total: a timeout
    // of 3 allows 3, one of 10 allows 5.
    limits.totalSeconds = src.fetchTimeoutSeconds > 0 ? src.fetchTimeoutSeconds : 10;
    limits.connectSeconds = std::min(limits.totalSeconds, 5.0f);
    limits.maxResponseBytes = kMaxDocumentBytes;
    rc.fetch.emplace(web::WebRequest::Get(src.url, limits));
    if (rc.fetch->done()) FetchEnded();  // a request that could not even start
    return;
  }
  if (src.file.empty()) {
    Log::Warning("analytics: no remote configuration source is set; there is no remote configuration");
    return;
  }
  std::string text, why;
  if (!ReadConfigFile(src.file, &text, &why)) {
    Log::Error("analytics: cannot read the remote configuration file " + src.file + " (" + why +
               "); there is no remote configuration");
    return;
  }
  // The result is not needed: Apply logs a refusal itself, and a file has no kept copy to fall
  // back on.
  Apply(text, src.file);
}

void DesktopAnalytics::FetchEnded() {
  RemoteConfig& rc = *rc_;
  // Taken out and reset before anything else, so Tick cannot handle it twice and a handler raised
  // by Apply no longer sees the fetch as awaited.
  web::WebRequest fetch = std::move(*rc.fetch);
  rc.fetch.reset();
  const std::string url = web::RedactedUrl(rc.source.url);
  if (fetch.outcome() != web::Outcome::Success) {
    Log::Warning("analytics: fetching the remote configuration from " + url + " failed (" +
                 web::OutcomeName(fetch.outcome()) + ": " + fetch.error() + ")");
    UseKept();
    return;
  }
  // Only a configuration that makes the content ready ("{}" never does) replaces the kept one.
  nlohmann::json fetched;
  // "{}" is 2 characters, while the shortest object with a key, {"":0}, has 6. An unusable body
  // fails the first test and goes on to Apply, which logs the reason.
  if (Unusable(fetch.body(), &fetched).empty() && Dump(fetched).size() < 3) {
    Log::Warning("analytics: the remote configuration from " + url +
                 " has no keys; the configuration kept from an earlier run is used");
    UseKept();
    return;
  }
  if (!Apply(fetch.body(), url)) {
    UseKept();
    return;
  }
  // Written only after Apply accepted the document, so a bad answer never overwrites the last good
  // one.
  KeyValueStore::Default().SetString(kKeptRemoteConfigKey, rc.content);
}

std::string DesktopAnalytics::AwaitedFetchUrl() const {
  const RemoteConfig& rc = *rc_;
  if (rc.source.url.empty() || !rc.initialized) return {};
  // Before the load starts the fetch is still waiting out its delay and counts as awaited.
  if (rc.loadStarted && !rc.fetch) return {};  // answered (or failed)
  return web::RedactedUrl(rc.source.url);
}

void DesktopAnalytics::UseKept() {
  // After a failed fetch this can only be a configuration given through SetRemoteConfigContent, as
  // the load runs once.
  if (rc_->ready) return;  // what is there stays
  KeyValueStore& store = KeyValueStore::Default();
  if (!store.Has(kKeptRemoteConfigKey)) {
    Log::Warning("analytics: no remote configuration was kept from an earlier run; there is none");
    return;
  }
  // The kept text passes the same checks as a fresh one and raises the updated notification too.
  Apply(store.GetString(kKeptRemoteConfigKey), "the configuration kept from an earlier run");
}

std::vector<AnalyticsEvent> DesktopAnalytics::Events() const {
  // The list is copied under the lock, so the caller can walk it while other threads go on
  // reporting.
  std::lock_guard lock(s_->mutex);
  return s_->events;
}

void DesktopAnalytics::SetEventListener(std::function<void(const AnalyticsEvent&, const std::string&)> listener) {
  // Waits for a recording in progress, so once this returns the previous listener is not called
  // again.
  std::lock_guard lock(s_->mutex);
  s_->listener = std::move(listener);
}

void DesktopAnalytics::ClearEvents() {
  std::lock_guard lock(s_->mutex);
  // Clears memory only; lines already in the file stay.
  s_->events.clear();
}

namespace Analytics {
AnalyticsSdk& Of(Engine& engine) { return Seam::Of(engine); }
AnalyticsSdk& Use(Engine& engine, std::unique_ptr<AnalyticsSdk> sdk) { return Seam::Use(engine, std::move(sdk)); }
DesktopAnalytics* StandIn(const Engine& engine) { return Seam::StandIn(engine); }
DesktopAnalytics& UseStandIn(Engine& engine) {
  // The cast relies on Use returning the very object it was just given.
  return static_cast<DesktopAnalytics&>(Seam::Use(engine, std::make_unique<DesktopAnalytics>()));
}

}  // namespace Analytics

}  // namespace zem::sdk
