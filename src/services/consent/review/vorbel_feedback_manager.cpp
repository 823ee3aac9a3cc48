/*
 * Takes feedback from the dialog, keeps it in a stored outbox and posts it until it is accepted or
 * set aside; it also looks up the country once at the start. Create stores a record and tries it
 * at once, while Deliver goes through the outbox about once a second. Both use Attempt, which
 * builds the document and starts CreateAsync. inFlight_ keeps a record from being sent twice at
 * the same time, and retries_ holds the waiting times of failed ones. OnAwake has to load the
 * settings before it starts the routines, which read them in their first step.
 */
#include "services/consent/review/vorbel_feedback_manager.hpp"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/device/app_info.hpp"
#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "engine/web/web_request.hpp"
#include "sdk/attribution/attribution_sdk.hpp"
#include "services/consent/review/feedback_page.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"

namespace VorbelSDK {
namespace {

constexpr std::size_t kLookupBytes = 64 * 1024;
constexpr float kDeliverCheckSeconds = 1.0f;
// Records read by one delivery check: every kept feedback, in practice.
constexpr std::size_t kDeliverRead = 100000;
// Tries of a record the service refuses for good before it is set aside.
constexpr int kRefusedTries = 3;

// A 4xx other than 408 (time-out) and 429 (too many requests): sending the same page again
// will not change the answer.
bool RefusedForGood(const zem::web::WebRequest& request) {
  // 400 and 404 count as refused for good; 408, 429, 500 and any 3xx do not and are tried again.
  const long status = request.status();
  return request.outcome() == zem::web::Outcome::ProtocolError && status >= 400 && status < 500 && status != 408 &&
         status != 429;
}

// Removes an id from the in-flight set when the attempt ends, also when its routine is
// stopped with the manager's object.
class InFlight {
 public:
  // The set is held by shared pointer, so the destructor can still erase from it when the manager
  // is already gone.
  InFlight(std::shared_ptr<std::set<std::string>> set, std::string id) : set_(std::move(set)), id_(std::move(id)) {
    set_->insert(id_);
  }
  ~InFlight() { set_->erase(id_); }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::shared_ptr<std::set<std::string>> set_;
  std::string id_;
};

}  // namespace

void VorbelFeedbackManager::Describe(zem::data::TypeBuilder<VorbelFeedbackManager>& t) {
  DescribeBase(t);
  t.Field("SettingsFile", &VorbelFeedbackManager::SettingsFile, zem::data::AssetPath);
}

void VorbelFeedbackManager::OnAwake() {
  prompt = object().GetComponentInChildren<VorbelFeedbackPrompt>(true);
  if (!prompt) Error("no VorbelFeedbackPrompt among the children: the feedback dialog cannot be shown");
  if (!SettingsFile.empty()) {
    std::string error;
    // On failure settings_ keeps its defaults, whose empty addresses and token make SendsFeedback
    // and LooksUpCountry false.
    if (std::optional<FeedbackSettings> s = LoadFeedbackSettings(SettingsFile, &error))
      settings_ = std::move(*s);
    else
      Error(error + "; feedback and the country look-up are off");
  }
  if (!settings_.SendsFeedback())
    Log("feedback is off: no Notion address, token or database id in the settings; feedback is kept on the device");
  StartRoutine(GetCountry());
  // Deliver is started only here, so records filed while feedback is off wait in the outbox for a
  // run with complete settings.
  if (settings_.SendsFeedback()) StartRoutine(Deliver());
}

void VorbelFeedbackManager::Show() {
  if (!prompt) {
    Error("Show: there is no feedback dialog");
    return;
  }
  prompt->Show([this](const std::string& text) { Create(text); });
}

void VorbelFeedbackManager::Create(const std::string& feedback) {
  // The facts are taken at filing, so a retry days later still carries this date and version. A
  // country that has not been found yet is missing from the record for good.
  const std::string record = feedback::KeepFeedback(CurrentFacts(), feedback::ReduceLineBreaks(feedback));
  zem::Outbox outbox(zem::KeyValueStore::Default());
  std::optional<std::string> id = outbox.Add(kOutboxKind, record);
  if (!id) {
    Warning("the feedback could not be kept on the device; it is sent once, without a later retry");
    // The -1 marks a page with no record behind it: CreateAsync then ends after a failure instead
    // of planning another try. The new id gives the in-flight guard something to hold.
    if (settings_.SendsFeedback()) StartRoutine(CreateAsync(zem::Outbox::NewId(), CreateJSON(feedback), "", -1));
    return;
  }
  if (settings_.SendsFeedback()) Attempt(*id, record, 0);
}

void VorbelFeedbackManager::Attempt(const std::string& id, const std::string& record, int attempts) {
  // CreateAsync enters the id in its first step, which runs inside StartRoutine, so a second call
  // for the same record is turned away here for as long as the request runs.
  if (inFlight_->count(id)) return;
  std::optional<feedback::KeptFeedback> kept = feedback::ReadKeptFeedback(record);
  if (!kept) {
    SetAside(id, record, "it cannot be read");
    return;
  }
  kept->facts.databaseId = settings_.databaseId;
  StartRoutine(CreateAsync(id, feedback::CreateJSON(kept->facts, kept->feedback), record, attempts));
}

void VorbelFeedbackManager::SetAside(const std::string& id, const std::string& record, const std::string& why) {
  zem::Outbox outbox(zem::KeyValueStore::Default());
  // The copy is stored before the original is removed, so a failure or the end of the run between
  // the two steps does not lose the feedback.
  if (!outbox.Add(kSetAsideKind, record)) return;  // logged by the outbox; it stays where it is
  outbox.Remove({id});
  retries_.erase(id);
  Warning("a feedback is set aside on the device and not sent again: " + why);
}

// The strings are taken by value because the routine outlives its caller: Deliver passes fields of
// a record that it lets go of long before the answer arrives.
zem::Routine VorbelFeedbackManager::CreateAsync(std::string id, std::string document, std::string record,
                                                int attempts) {
  const InFlight guard(inFlight_, id);
  std::vector<zem::web::Header> headers = {{"Content-Type", "application/json"},
                                           {"Notion-Version", "2022-02-22"},
                                           {"Authorization", "Bearer " + settings_.token}};
  zem::web::Limits limits;
  limits.totalSeconds = settings_.requestSeconds;
  // Connecting may not take longer than the whole request, so a requestSeconds below the default
  // connect limit lowers that limit too.
  limits.connectSeconds = std::min(limits.connectSeconds, settings_.requestSeconds);
  // A redirect's answer is not the page's: a 301 or 302 turns the POST into a bodiless GET, a
  // 307 sends the page elsewhere. A 3xx is a ProtocolError, not delivered.
  limits.maxRedirects = 0;
  zem::web::WebRequest request = zem::web::WebRequest::Send("POST", settings_.notionAddress + "/v1/pages",
                                                            std::move(headers), std::move(document), limits);
  co_await request;
  Log(std::string("New feedback : ") + zem::web::OutcomeName(request.outcome()));
  zem::Outbox outbox(zem::KeyValueStore::Default());
  // The status has to be 2xx as well, because removing the record gives up the copy that a retry
  // would need.
  if (request.outcome() == zem::web::Outcome::Success && request.status() >= 200 && request.status() < 300) {
    outbox.Remove({id});
    retries_.erase(id);
    co_return;
  }
  if (attempts < 0) co_return;  // not kept: nothing to try again
  // attempts counts the tries before this one: with a limit of 3, a refusal at 0 or 1 leads to
  // another try, and at 2 the record is set aside.
  if (RefusedForGood(request) && attempts + 1 >= kRefusedTries) {
    SetAside(id, record,
             "the service refused it " + std::to_string(attempts + 1) + " times (HTTP status " +
                 std::to_string(request.status()) + ")");
    co_return;
  }
  Retry& r = retries_[id];
  // The first failure in a run waits retrySeconds and each later one twice as long, up to the cap.
  // With 30 and 3600 the delays are 30, 60, 120, 240, 480, 960, 1920 and then 3600, as 3840 is
  // over the cap.
  r.delay = r.delay > 0 ? std::min(r.delay * 2, double(settings_.retryMaxSeconds)) : double(settings_.retrySeconds);
  r.nextTry = engine().clock().unscaledTime + r.delay;
  // The outbox is given calendar time, while nextTry above is on the engine's unscaled clock, the
  // one Deliver compares it with.
  outbox.Postpone({id}, double(std::time(nullptr)) + r.delay);
  Warning("the feedback stays on the device (HTTP status " + std::to_string(request.status()) +
          "); it is sent again in " + std::to_string(int(r.delay)) + " s");
}

zem::Routine VorbelFeedbackManager::Deliver() {
  for (;;) {
    // Whatever is due, oldest first, however many wait ahead of it for their next try.
    const double now = engine().clock().unscaledTime;
    zem::Outbox outbox(zem::KeyValueStore::Default());
    for (const zem::OutboxRecord& record : outbox.Peek(kOutboxKind, kDeliverRead)) {
      if (inFlight_->count(record.id)) continue;
      auto r = retries_.find(record.id);
      // A record without an entry has not failed in this run, so nothing here holds it back.
      if (r != retries_.end() && now < r->second.nextTry) continue;
      Attempt(record.id, record.payload, record.attempts);
    }
    // The wait is in real time, so delivery goes on while the game clock is frozen.
    co_await zem::WaitRealSeconds(kDeliverCheckSeconds);
  }
}

// Asks for the device's public address first and then for the country of that address. A failed
// request is not repeated, and country then keeps the value it had.
zem::Routine VorbelFeedbackManager::GetCountry() {
  if (!settings_.LooksUpCountry()) {
    Log("the country look-up is off: no IP-service addresses in the settings");
    // Set here and at the end below, whatever came of the requests, so it says that the look-up is
    // over and not that a country was found.
    lookupEnded_ = true;
    co_return;
  }
  zem::web::Limits limits;
  limits.maxResponseBytes = kLookupBytes;
  zem::web::WebRequest echo = zem::web::WebRequest::Get(settings_.ipEchoAddress, limits);
  co_await echo;
  std::string address;
  if (echo.outcome() == zem::web::Outcome::Success) {
    address = feedback::EchoedAddress(echo.body());
    if (address.empty()) Warning("the IP-echo answer is not an IP address; the look-up goes without one");
  }
  zem::web::WebRequest lookup = zem::web::WebRequest::Get(settings_.geolocationAddress + address + "/json/", limits);
  co_await lookup;
  // CountryOf gives "" for an answer without a country name. Feedback filed from here on carries
  // the result; records kept earlier are not updated.
  if (lookup.outcome() == zem::web::Outcome::Success) country = feedback::CountryOf(lookup.body());
  lookupEnded_ = true;
}

// Serves the single unkept send in Create; kept feedback gets its document in Attempt, from the
// stored facts.
std::string VorbelFeedbackManager::CreateJSON(const std::string& feedback) const {
  feedback::PageFacts f = CurrentFacts();
  f.databaseId = settings_.databaseId;
  // The parameter shares its name with the namespace. Before :: only namespaces, types and
  // templates are looked up, so the two do not clash.
  return feedback::CreateJSON(f, feedback);
}

// databaseId is left empty: CreateJSON and Attempt fill it in from this run's settings, and a kept
// record goes without it.
feedback::PageFacts VorbelFeedbackManager::CurrentFacts() const {
  feedback::PageFacts f;
  f.identifier = zem::Device::Application().identifier;
  f.date = feedback::FormatUtcDate(std::time(nullptr));
  f.version = zem::Device::Application().version;
  f.device = zem::Device::DeviceModel();
  f.installId = zem::sdk::Attribution::Of(engine()).InstallId();
  f.os = zem::Device::OperatingSystem();
  f.country = country;
  return f;
}

}  // namespace VorbelSDK
