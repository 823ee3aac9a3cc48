/*
 * Plays an attribution SDK locally, following a script and sending nothing. Initialize stores the
 * listener, Start copies the script's outcome into a queue of timed deliveries, and Tick runs them
 * on later frames. The queue, the flags and the listener share one State, which the queued
 * functions refer to. Initialize must come before Start, and only the first successful Start has
 * any effect.
 */
#include "sdk/attribution/desktop_attribution.hpp"

#include <cstdio>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace zem::sdk {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxLogText = 4096;
constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// Two 32-bit draws form the 64-bit seed; the cast widens the first so that shifting it by 32 is
// defined. Two 64-bit outputs at 16 hex digits each make 32 characters, and the buffer's 33rd
// holds the terminator.
std::string RandomId() {
  std::random_device device;
  std::mt19937_64 gen((std::uint64_t(device()) << 32) ^ device());
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", (unsigned long long)gen(), (unsigned long long)gen());
  return buf;
}

}  // namespace

// Stops at the first problem and returns nullopt, so a half-read script never gets out. Keys that
// are absent keep the defaults of AttributionScript, and *error is written only on failure.
std::optional<AttributionScript> AttributionScript::FromJson(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& where, const std::string& what) -> std::optional<AttributionScript> {
    if (error) *error = where + ": " + what;
    return std::nullopt;
  };
  if (text.size() > kMaxScriptBytes) return fail("attribution script", "larger than 1 MiB");
  // No exceptions, and comments are allowed in the script; the last argument makes the parser skip
  // them.
  const json j = json::parse(text, nullptr, false, true);
  if (j.is_discarded()) return fail("attribution script", "not valid JSON");
  if (!j.is_object()) return fail("attribution script", std::string("expected an object, found ") + j.type_name());
  AttributionScript s;
  for (auto& [key, v] : j.items()) {
    const std::string found = std::string("found ") + v.type_name();
    if (key == "conversionSeconds") {
      // The range is tested as a double before narrowing to float: 0 and 1000000 pass, -1 does
      // not.
      if (!v.is_number() || !(v.get<double>() >= 0 && v.get<double>() <= 1e6))
        return fail(key, "expected a number of seconds from 0 to 1000000, " + found);
      s.conversionSeconds = v.get<float>();
    } else if (key == "conversion") {
      if (!v.is_string() || (v != "success" && v != "fail"))
        return fail(key, "expected \"success\" or \"fail\", " +
                             (v.is_string() ? "found \"" + v.get<std::string>() + "\"" : found));
      s.conversionSucceeds = v == "success";
    } else if (key == "conversionData" || key == "conversionError") {
      if (!v.is_string()) return fail(key, "expected a string, " + found);
      (key == "conversionData" ? s.conversionData : s.conversionError) = v.get<std::string>();
    } else if (key == "appOpenAttribution") {
      // Null means no app-open delivery at all, while an empty string is still delivered, as Start
      // tests only whether a value is present.
      if (v.is_null())
        s.appOpenAttribution.reset();
      else if (v.is_string())
        s.appOpenAttribution = v.get<std::string>();
      else
        return fail(key, "expected a string or null, " + found);
    } else {
      // A misspelt key fails the whole script instead of being silently ignored.
      return fail(key,
                  "unknown key (known: \"conversionSeconds\", \"conversion\", \"conversionData\", "
                  "\"conversionError\", \"appOpenAttribution\")");
    }
  }
  return s;
}

// The queued functions hold a reference to this State, so it must stay at one address for as long
// as they can run. Owning the queue itself, it outlives the entries waiting there.
struct DesktopAttribution::State {
  AttributionScript script;
  bool androidId = false, imei = false, debug = false, initialized = false, started = false;
  std::string devKey, appId;
  // Not owned. A listener that goes away first has to be withdrawn with
  // RemoveConversionDataListener.
  ConversionDataListener* listener = nullptr;
  std::vector<std::pair<std::string, std::string>> logged;
  // Set when InstallId had to create the id, and never cleared; Start reports it as first_launch,
  // even if InstallId was called earlier.
  bool madeInstallId = false;
  struct Scheduled {
    // A moment on the unscaledTime() clock, not a delay.
    double due;
    std::function<void()> fn;
  };
  std::vector<Scheduled> pending;

  void Debug(const std::string& what) const {
    if (debug) Log::Info("attribution: debug: " + what);
  }
};

DesktopAttribution::DesktopAttribution() : s_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
DesktopAttribution::~DesktopAttribution() = default;

// Start copies what it needs from the script, so a script set after that changes nothing already
// queued.
void DesktopAttribution::SetScript(AttributionScript script) { s_->script = std::move(script); }

void DesktopAttribution::SetCollectAndroidId(bool on) {
  s_->androidId = on;
  s_->Debug(std::string("Android ID collection ") + (on ? "on" : "off") + " (there is none on the desktop)");
}

void DesktopAttribution::SetCollectImei(bool on) {
  s_->imei = on;
  s_->Debug(std::string("IMEI collection ") + (on ? "on" : "off") + " (there is none on the desktop)");
}

void DesktopAttribution::SetIsDebug(bool on) {
  // Stored before logging, so switching on is logged and switching off is silent.
  s_->debug = on;
  s_->Debug("debug mode on");
}

void DesktopAttribution::Initialize(const std::string& devKey, const std::string& appId,
                                    ConversionDataListener* listener) {
  State& s = *s_;
  s.devKey = devKey;
  s.appId = appId;
  // Deliveries read this pointer when they run, so a listener replaced after Start receives what
  // is still queued.
  s.listener = listener;
  s.initialized = true;
  if (devKey.empty()) ::zem::Log::Warning("attribution: initialized without a developer key");
  s.Debug("initialized for application " + (appId.empty() ? std::string("(none)") : "\"" + appId + "\"") +
          (listener ? ", with a conversion-data listener" : ", without a conversion-data listener"));
}

void DesktopAttribution::Start() {
  State& s = *s_;
  if (!s.initialized) {
    ::zem::Log::Error("attribution: started before it was initialized; nothing starts");
    return;
  }
  if (s.started) {
    s.Debug("started again; nothing more to do");
    return;
  }
  s.started = true;
  // Must run before s.madeInstallId is read below, since this call may be what sets it.
  const std::string id = InstallId();
  ::zem::Log::Info("attribution: started (local stand-in: nothing is sent); install id " + id);
  // Without a listener at this point nothing is queued.
  if (!s.listener) return;
  std::string data = s.script.conversionData;
  // An unscripted success still carries data, such as
  // {"first_launch":true,"install_id":"...","status":"organic"}.
  if (data.empty()) data = json{{"status", "organic"}, {"install_id", id}, {"first_launch", s.madeInstallId}}.dump();
  const bool succeeds = s.script.conversionSucceeds;
  const std::string failure = s.script.conversionError;
  // Started at 12.0 with conversionSeconds 0.5, the delivery is due at 12.5.
  const double due = unscaledTime() + s.script.conversionSeconds;
  // The outcome is captured by value, but the listener is looked up on delivery, so one removed in
  // the meantime is not called.
  s.pending.push_back({due, [&s, succeeds, data, failure] {
                         if (!s.listener) return;
                         if (succeeds)
                           s.listener->onConversionDataSuccess(data);
                         else
                           s.listener->onConversionDataFail(failure);
                       }});
  if (s.script.appOpenAttribution) {
    const std::string open = *s.script.appOpenAttribution;
    // Same due time as the conversion; being pushed second is what puts it later.
    s.pending.push_back({due, [&s, open] {
                           if (s.listener) s.listener->onAppOpenAttribution(open);
                         }});
  }
}

void DesktopAttribution::Log(const std::string& tag, const std::string& text) {
  // The record keeps the full text; only the printed line is cut, to 4096 bytes plus "...".
  s_->logged.emplace_back(tag, text);
  std::string shown = text.size() > kMaxLogText ? text.substr(0, kMaxLogText) + "..." : text;
  ::zem::Log::Info("attribution: " + tag + ": " + shown);
}

std::map<std::string, std::string> DesktopAttribution::ParseConversionData(const std::string& text) const {
  return ParseConversionDataText(text);
}

std::string DesktopAttribution::InstallId() {
  KeyValueStore& store = KeyValueStore::Default();
  std::string id = store.GetString(kInstallIdKey);
  // An empty value counts as no id, so a new one is made and stored; later calls then read that
  // one back.
  if (id.empty()) {
    id = RandomId();
    store.SetString(kInstallIdKey, id);
    s_->madeInstallId = true;
  }
  return id;
}

void DesktopAttribution::RemoveConversionDataListener(const ConversionDataListener* listener) {
  // Only the current listener is cleared, so an earlier one going away cannot disconnect its
  // replacement. Queued entries stay and do nothing when they run without a listener.
  if (listener && s_->listener == listener) s_->listener = nullptr;
}

void DesktopAttribution::Tick() {
  State& s = *s_;
  const double now = unscaledTime();
  // One delivery per frame at most, in order: the app-open attribution comes a frame after
  // the conversion data.
  if (!s.pending.empty() && s.pending.front().due <= now) {
    // Taken out of the queue before it runs, so a callback that throws or calls Tick again cannot
    // deliver the same entry twice.
    std::function<void()> fn = std::move(s.pending.front().fn);
    s.pending.erase(s.pending.begin());
    fn();
  }
}

bool DesktopAttribution::collectsAndroidId() const { return s_->androidId; }
bool DesktopAttribution::collectsImei() const { return s_->imei; }
bool DesktopAttribution::isDebug() const { return s_->debug; }
bool DesktopAttribution::initialized() const { return s_->initialized; }
bool DesktopAttribution::started() const { return s_->started; }
bool DesktopAttribution::hasDevKey() const { return !s_->devKey.empty(); }
const std::string& DesktopAttribution::appId() const { return s_->appId; }
const ConversionDataListener* DesktopAttribution::listener() const { return s_->listener; }
// Returns a copy, which later Log calls do not change.
std::vector<std::pair<std::string, std::string>> DesktopAttribution::Logged() const { return s_->logged; }

}  // namespace zem::sdk
