/*
 * Ships stored records to a collector over HTTP in batches. Enqueue writes a record to the outbox
 * on the frame thread, or parks it in a locked intake when called from another thread. Tick moves
 * the intake into the outbox, handles the answer to the one request in flight and, once dueAt_ is
 * reached, has SendNext build the next batch. Finish removes records only after a 2xx answer and
 * otherwise shrinks the batch or postpones it, so a record may be sent more than once, under the
 * same id. Only the intake has a lock; the rest expects a single thread.
 */
#include "services/shipping/event_shipper.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/json_text.hpp"
#include "engine/core/log.hpp"
#include "engine/core/timeline.hpp"
#include "engine/store/store.hpp"
#include "engine/web/redacted_url.hpp"
#include "services/core/player_id.hpp"

namespace zem::shipping {
namespace {

std::string UrlEncode(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up from turning negative in isalnum and the table
  // index. A space, 0x20, becomes "%20".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The inside of a payload that is one plain JSON object without the fields a row puts in
// front ("id", "player_id"), with line breaks between tokens turned into spaces; nullopt
// for anything else (which then ships whole as a string). Checks the object's outline only:
// a row the collector cannot read is refused there, and the refusal isolates it.
std::optional<std::string> ObjectInside(const std::string& payload) {
  std::size_t b = payload.find_first_not_of(" \t\r\n"), e = payload.find_last_not_of(" \t\r\n");
  if (b == std::string::npos || payload[b] != '{' || payload[e] != '}' || e <= b) return std::nullopt;
  std::string inside;
  inside.reserve(e - b);
  int depth = 0;
  // expectKey is true at the start and after each top-level comma, so only a string in key
  // position is compared with the reserved names: {"a":"id"} passes, {"id":1} does not.
  bool inString = false, escaped = false, expectKey = true;
  std::string key;
  for (std::size_t i = b + 1; i < e; ++i) {
    const char c = payload[i];
    if (inString) {
      inside += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        if (depth == 0 && expectKey) {
          if (key == "id" || key == "player_id") return std::nullopt;
          expectKey = false;
        }
      } else if (depth == 0 && expectKey) {
        key += c;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        if (depth == 0 && expectKey) key.clear();
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        // Catches text that merely starts and ends with braces: in {"a":1}{"b":2} the first
        // closing brace takes depth to -1.
        if (--depth < 0) return std::nullopt;
        break;
      case ',':
        if (depth == 0) expectKey = true;
        break;
      default:
        break;
    }
    // The body holds one row per line, so a line break inside a row would split it.
    inside += (c == '\n' || c == '\r') ? ' ' : c;
  }
  if (depth != 0 || inString) return std::nullopt;
  // An empty object gives an empty string, not nullopt, so Row adds neither a comma nor a payload
  // field.
  if (inside.find_first_not_of(" \t") == std::string::npos) return std::string();
  return inside;
}

}  // namespace

EventShipper* EventShipper::Start(Engine& engine, ShippingSettings settings) {
  if (settings.collectorUrl.empty()) return nullptr;
  // A second call returns the running shipper and ignores the new settings.
  if (EventShipper* s = engine.GetSystem<EventShipper>()) return s;
  return &engine.AddSystem<EventShipper>(engine, std::move(settings));
}

EventShipper* EventShipper::Of(Engine& engine) { return engine.GetSystem<EventShipper>(); }

// The constructing thread becomes the frame thread, the one on which Enqueue writes straight to
// the outbox. A batchRecords of 0 counts as 1.
EventShipper::EventShipper(Engine& engine, ShippingSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      outbox_(KeyValueStore::Default()),
      frameThread_(std::this_thread::get_id()),
      batchLimit_(std::max<std::size_t>(1, settings_.batchRecords)) {
  // InFlight refers to a route by its index here, so the order must not change while a request is
  // out.
  routes_ = {{kEventKind, settings_.eventsTable, kAnalyticsTrackingKey},
             {kIlrdKind, settings_.ilrdTable, kAdvertisingTrackingKey}};
  Log::Info("shipping: events and ad revenue records go to " + collectorForLog() + " (tables " + settings_.eventsTable +
            ", " + settings_.ilrdTable + ")");
}

EventShipper::~EventShipper() = default;

double EventShipper::NowUnix() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Used for waits within this run. Postponed records use NowUnix instead, as the steady clock's
// zero point may differ in a later run.
double EventShipper::Steady() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string EventShipper::collectorForLog() const { return web::RedactedUrl(settings_.collectorUrl); }

std::string EventShipper::InsertUrl(const std::string& table) const {
  const std::string& base = settings_.collectorUrl;
  const char sep = base.find('?') == std::string::npos ? '?' : '&';
  return base + sep + "query=" + UrlEncode("INSERT INTO " + table + " FORMAT JSONEachRow") +
         "&input_format_skip_unknown_fields=1";
}

// Doubles with each attempt up to the maximum. With a first delay of 5 and a maximum of 300,
// attempts 1, 2, 4 and 7 give 5, 10, 40 and 300 (320 cut down).
double EventShipper::RetryDelay(const ShippingSettings& settings, int attempts) {
  const double d = settings.firstRetrySeconds * std::pow(2.0, std::min(60, std::max(0, attempts - 1)));
  return std::min(d, settings.maxRetrySeconds);
}

// With id x and player p, the payload {"a":1} gives {"id":"x","player_id":"p","a":1}, while the
// plain text hi gives {"id":"x","player_id":"p","payload":"hi"}.
std::string EventShipper::Row(const OutboxRecord& record, const std::string& playerId) {
  std::string row = "{\"id\":";
  AppendJsonString(row, record.id);
  row += ",\"player_id\":";
  AppendJsonString(row, playerId);
  if (std::optional<std::string> inside = ObjectInside(record.payload)) {
    if (!inside->empty()) {
      row += ',';
      row += *inside;
    }
  } else {
    row += ",\"payload\":";
    AppendJsonString(row, record.payload);
  }
  row += '}';
  return row;
}

std::string EventShipper::Enqueue(const std::string& kind, std::string payload) {
  std::string id = Outbox::NewId();
  // Off the frame thread the record stays in memory until the next TakeIntake, though the caller
  // already has its final id.
  if (std::this_thread::get_id() != frameThread_) {
    std::lock_guard lock(intakeMutex_);
    intake_.emplace_back(kind, std::move(payload));
    intakeIds_.push_back(id);
    return id;
  }
  outbox_.Add(kind, payload, id);
  Due();
  return id;
}

// The earlier deadline wins, so a stream of new records cannot keep pushing a send back. At 100
// with a 5 s wait, a dueAt_ of 130 becomes 105 and one of 103 stays; a backoff until 160 makes
// either 160.
void EventShipper::Due() {
  // A new record waits a moment for others, but not past a failure's waiting time.
  dueAt_ = std::max(std::min(dueAt_, Steady() + settings_.batchWaitSeconds), backoffUntil_);
}

void EventShipper::TakeIntake() {
  std::vector<std::pair<std::string, std::string>> records;
  std::vector<std::string> ids;
  {
    // Swapping keeps the lock short: the outbox is written after it is released. Both lists are
    // filled together, so index i is the same record in each.
    std::lock_guard lock(intakeMutex_);
    records.swap(intake_);
    ids.swap(intakeIds_);
  }
  for (std::size_t i = 0; i < records.size(); ++i) outbox_.Add(records[i].first, records[i].second, ids[i]);
  if (!records.empty()) Due();
}

bool EventShipper::Allowed(const Route& route) const {
  // A missing key reads as 1, which allows sending. With another value the records stay in the
  // outbox.
  return KeyValueStore::Default().GetInt(route.consentKey, 1) == 1;
}

void EventShipper::Tick() {
  TakeIntake();
  if (inFlight_) {
    if (!inFlight_->request.done()) return;
    Finish();
  }
  // Read after Finish, so when that sets dueAt_ to its own now, the next batch leaves in this same
  // tick.
  const double now = Steady();
  if (now < dueAt_) return;
  // Looking again after a pause picks up changed consent and records whose postponement has ended.
  if (!SendNext(NowUnix())) dueAt_ = now + settings_.idlePollSeconds;
}

bool EventShipper::SendNext(double nowUnix) {
  stats_.recordsHeld = 0;
  for (std::size_t n = 0; n < routes_.size(); ++n) {
    const std::size_t index = (nextRoute_ + n) % routes_.size();
    const Route& route = routes_[index];
    if (!Allowed(route)) {
      stats_.recordsHeld += outbox_.Count(route.kind);
      continue;
    }
    std::vector<OutboxRecord> records = outbox_.Peek(route.kind, batchLimit_, nowUnix);
    if (records.empty()) continue;
    const std::string player = VorbelSDK::PlayerID::ID();
    std::string body;
    InFlight f;
    for (const OutboxRecord& r : records) {
      // Checked before a row is added, so even an oversized record ships, and a batch may pass the
      // limit by part of a row: with a limit of 1000 and rows of 600 bytes, two go out.
      if (!f.ids.empty() && body.size() >= settings_.batchBytes) break;
      body += Row(r, player);
      body += '\n';
      f.ids.push_back(r.id);
      f.attempts.push_back(r.attempts);
    }
    web::Limits limits;
    limits.totalSeconds = settings_.requestSeconds;
    limits.connectSeconds = std::min(settings_.requestSeconds, 10.0f);
    limits.maxResponseBytes = 64 * 1024;
    f.request = web::WebRequest::Send("POST", InsertUrl(route.table), {{"Content-Type", "application/x-ndjson"}},
                                      std::move(body), limits);
    f.route = index;
    inFlight_.emplace(std::move(f));
    // The next search starts after this route, so a busy kind cannot starve the other.
    nextRoute_ = (index + 1) % routes_.size();
    return true;
  }
  return false;
}

void EventShipper::Finish() {
  InFlight f = std::move(*inFlight_);
  inFlight_.reset();
  const Route& route = routes_[f.route];
  const long status = f.request.status();
  const double now = Steady();
  const std::string count =
      std::to_string(f.ids.size()) + " " + route.kind + " record" + (f.ids.size() == 1 ? "" : "s");
  if (f.request.outcome() == web::Outcome::Success && status >= 200 && status < 300) {
    outbox_.Remove(f.ids);
    ++stats_.batchesSent;
    stats_.recordsSent += f.ids.size();
    // Compared before the limit grows. A batch at the limit suggests more are waiting, so the next
    // goes without the usual wait.
    const bool full = f.ids.size() >= batchLimit_;
    // Recovers from halving step by step: with batchRecords at 100, a limit of 12 goes to 24, 48,
    // 96 and 100.
    batchLimit_ = std::min(std::max<std::size_t>(1, settings_.batchRecords), batchLimit_ * 2);
    if (failing_) Log::Info("shipping: " + collectorForLog() + " takes records again");
    failing_ = false;
    backoffUntil_ = 0;
    dueAt_ = full ? now : now + settings_.batchWaitSeconds;
    Timeline::Note("shipping", "sent " + count + " to " + route.table);
    return;
  }
  ++stats_.batchesFailed;
  const bool refused = status >= 400 && status < 500;
  std::string why = web::OutcomeName(f.request.outcome());
  if (status > 0) why += " " + std::to_string(status);
  if (!f.request.error().empty()) why += ": " + f.request.error().substr(0, 200);
  // Nothing is postponed here, so the same records are tried again in smaller groups: 100 refused
  // leads to 50, 25, 12, 6, 3 and 1.
  if (refused && f.ids.size() > 1) {
    // One of them may be what the collector cannot take: try halves until it is alone.
    batchLimit_ = std::max<std::size_t>(1, f.ids.size() / 2);
    dueAt_ = now;
    Timeline::Note("shipping", "collector refused " + count + " (" + why + "); trying " + std::to_string(batchLimit_) +
                                   " at a time");
    return;
  }
  // The record that has failed most often sets the delay for the whole batch: attempts of 0, 0 and
  // 3 count as 4.
  const int attempts = *std::max_element(f.attempts.begin(), f.attempts.end()) + 1;
  const double delay = RetryDelay(settings_, attempts);
  outbox_.Postpone(f.ids, NowUnix() + delay);
  // A refused single record waits alone; anything else (no answer, 5xx) holds every send.
  if (!refused) backoffUntil_ = now + delay;
  dueAt_ = refused ? now : backoffUntil_;
  char wait[32];
  std::snprintf(wait, sizeof wait, "%.0f s", delay);
  // An outage is warned about once, when it starts; later failures go to the timeline alone. A
  // refused single record is warned about each time.
  if (!failing_ || refused)
    Log::Warning("shipping: " + collectorForLog() + " did not take " + count + " (" + why + "); sent again in " + wait);
  failing_ = !refused;
  Timeline::Note("shipping", "not delivered: " + count + " (" + why + "), again in " + wait);
}

// Blocks for up to the given time and ignores dueAt_, so batches follow each other without the
// usual waits. Records of a request still out at the deadline stay in the outbox, since only
// Finish removes them.
void EventShipper::Drain(double seconds) {
  const double deadline = Steady() + seconds;
  while (Steady() < deadline) {
    TakeIntake();
    if (inFlight_) {
      if (!inFlight_->request.done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      Finish();
      continue;
    }
    if (backoffUntil_ > Steady()) return;  // failing: the rest waits for a later run
    if (!SendNext(NowUnix())) return;      // nothing left that may be sent now
  }
}

}  // namespace zem::shipping
