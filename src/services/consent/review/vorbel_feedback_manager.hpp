#pragma once
// VorbelFeedbackManager: files a player's written feedback as a new page of a Notion database,
// with the application's identifier and version, the device model, the install's
// attribution id, the operating system and the player's country. A publisher service
// (Singleton); its dialog (VorbelFeedbackPrompt) is a child of its object, found at creation
// among the children, inactive ones included. Nothing is shown to the player about the
// outcome.
//
// Settings (SettingsFile, see feedback_settings.hpp): the Notion address, token and database
// id, the two IP-service addresses. Without an address, token or database id feedback is off:
// one line says so at creation and nothing is sent (what the player writes is still kept on
// the device, and goes out from a run that has them). Without the IP-service addresses there
// is no country look-up. The token is never logged.
//
// Delivery. Create(feedback) keeps what the player wrote and the facts of the moment (the
// date of filing, the country as far as the look-up has got) in the store's durable outbox
// (kind "feedback", see feedback::KeepFeedback) before anything is sent; each attempt builds
// the page from them with this run's database id and POSTs it to <address>/v1/pages, without
// following redirects (a 3xx is a ProtocolError and not delivered). Each attempt writes "New
// feedback : <outcome>" through the service log. The record leaves the outbox only after a
// 2xx answer; otherwise it is sent again after a growing delay (retrySeconds, doubling up to
// retryMaxSeconds, real time) while the game runs, and at the start of the next run. Every
// second every record whose next try is due is started, oldest first, whatever waits ahead of
// it. A record the service refuses for good (a 4xx other than 408
// and 429) three times, or one that cannot be read, is set aside (kind "feedback_refused")
// with a warning and never sent again. One record is never in flight twice. A request whose answer is lost
// (a time limit) may have created its page already; Notion has no way to tell a resend from
// a new page, so such a resend can give a second page: the price of losing no feedback.
//
// Country. At creation a GET to the IP-echo service gives the device's public address; only a
// valid IPv4 or IPv6 address goes into the look-up address (else that segment is empty); a
// GET of <geolocation base><address>/json/ then gives "country_name". Once per run.
// Main thread only; the transfers run on the web worker, frames never wait for them.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/routine.hpp"
#include "services/consent/review/feedback_page.hpp"
#include "services/consent/review/feedback_settings.hpp"
#include "services/core/singleton.hpp"

namespace VorbelSDK {

class VorbelFeedbackPrompt;

class VorbelFeedbackManager : public Singleton<VorbelFeedbackManager> {
 public:
  ZEM_COMPONENT(VorbelFeedbackManager);
  static void Describe(zem::data::TypeBuilder<VorbelFeedbackManager>& t);

  static constexpr const char* kOutboxKind = "feedback";
  static constexpr const char* kSetAsideKind = "feedback_refused";

  // Scene field: the settings file (relative to the scene); "" = feedback and look-up off.
  std::string SettingsFile;

  // Opens the feedback dialog.
  void Show();
  // Files one feedback text (the dialog's validate callback); returns at once.
  void Create(const std::string& feedback);

  // What the look-up found so far ("" until it succeeds), and whether it has ended.
  const std::string& Country() const { return country; }
  bool CountryLookupEnded() const { return lookupEnded_; }
  VorbelFeedbackPrompt* Prompt() const { return prompt; }
  const FeedbackSettings& Settings() const { return settings_; }

 protected:
  void OnAwake() override;

 private:
  // attempts: tries counted so far; -1 for a page that is not kept (sent once).
  // record: the kept form of the page.
  zem::Routine CreateAsync(std::string id, std::string document, std::string record, int attempts);
  zem::Routine GetCountry();
  zem::Routine Deliver();
  void Attempt(const std::string& id, const std::string& record, int attempts);
  void SetAside(const std::string& id, const std::string& record, const std::string& why);

  // The page document of a feedback, from this run's facts and settings (feedback_page.hpp
  // builds it).
  std::string CreateJSON(const std::string& feedback) const;
  feedback::PageFacts CurrentFacts() const;

  VorbelFeedbackPrompt* prompt = nullptr;
  std::string country;

  FeedbackSettings settings_;
  bool lookupEnded_ = false;
  struct Retry {
    double nextTry = 0;  // unscaled engine seconds
    double delay = 0;
  };
  std::map<std::string, Retry> retries_;
  // Ids of records being sent; shared with the attempts' routines, which may outlive a frame
  // of this component's teardown.
  std::shared_ptr<std::set<std::string>> inFlight_ = std::make_shared<std::set<std::string>>();
};

}  // namespace VorbelSDK
