#include "sdk/review/desktop_review.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/json_depth.hpp"
#include "engine/core/log.hpp"

namespace zem::sdk {

struct DesktopReview::State {
  ReviewScript script;
  int requests = 0, launches = 0;
  std::uint64_t nextToken = 1;
  struct Request {
    std::shared_ptr<ReviewFlowRequest> request;
    double due;
  };
  struct Launch {
    std::shared_ptr<ReviewLaunchOperation> op;
    double due;
  };
  std::vector<Request> pendingRequests;
  std::vector<Launch> pendingLaunches;
  // The stand-in, for its engine's clock; cleared when it goes (a client may outlive it).
  const DesktopReview* owner = nullptr;
};

namespace {

double Now(const DesktopReview::State& s) { return s.owner ? s.owner->unscaledTime() : 0.0; }

class DesktopClient : public ReviewClient {
 public:
  explicit DesktopClient(std::shared_ptr<DesktopReview::State> s) : s_(std::move(s)) {}
  std::shared_ptr<ReviewFlowRequest> RequestReviewFlow() override {
    auto r = std::make_shared<ReviewFlowRequest>();
    ++s_->requests;
    // With requestSeconds 0.5, a request made at 10.0 is due at 10.5 and ends in the first Tick at
    // or after that. Even a delay of 0 waits for a Tick, so the caller always gets a pending
    // request back.
    s_->pendingRequests.push_back({r, Now(*s_) + s_->script.requestSeconds});
    return r;
  }
  // The review information is not looked at, so a launch with any token goes ahead.
  std::shared_ptr<ReviewLaunchOperation> LaunchReviewFlow(const ReviewInfo&) override {
    auto op = std::make_shared<ReviewLaunchOperation>();
    ++s_->launches;
    Log::Info("review: the store's review sheet would show now (stand-in)");
    s_->pendingLaunches.push_back({op, Now(*s_) + s_->script.launchSeconds});
    return op;
  }

 private:
  std::shared_ptr<DesktopReview::State> s_;
};

// Writes out only when the value passes, so a refused one leaves the default in place. Both ends
// of the range are accepted: 0 passes, -1 does not.
bool ReadSeconds(const nlohmann::json& v, const char* key, float& out, std::string* error) {
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 86400) {
    if (error) *error = std::string(key) + ": expected seconds from 0 to 86400, found " + v.dump();
    return false;
  }
  out = v.get<float>();
  return true;
}

}  // namespace

std::optional<ReviewScript> ReviewScript::FromJson(const std::string& text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<ReviewScript> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Measured on the raw text, so too deep a nesting is refused before the parser has to build it.
  if (JsonNesting(text) > 16) return fail("nested too deeply");
  // The flags turn exceptions off and let comments through; malformed text then shows up as a
  // discarded value, tested next.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false, true);
  if (j.is_discarded() || !j.is_object()) return fail("expected a JSON object");
  ReviewScript s;
  for (auto& [key, v] : j.items()) {
    if (key == "requestSeconds") {
      if (!ReadSeconds(v, "requestSeconds", s.requestSeconds, error)) return std::nullopt;
    } else if (key == "launchSeconds") {
      if (!ReadSeconds(v, "launchSeconds", s.launchSeconds, error)) return std::nullopt;
    } else if (key == "request") {
      // A value that is not a string takes the same path as an unknown name, which also keeps
      // get<std::string> from throwing.
      std::optional<ReviewErrorCode> code =
          v.is_string() ? ReviewErrorCodeFromName(v.get<std::string>()) : std::nullopt;
      if (!code) return fail("request: expected \"NoError\", \"ErrorRequestingFlow\" or \"ErrorLaunchingFlow\"");
      s.requestError = *code;
    } else if (key == "launch") {
      if (!v.is_string() || (v != "success" && v != "fail")) return fail("launch: expected \"success\" or \"fail\"");
      s.launchSucceeds = v == "success";
    } else {
      return fail(key + ": unknown key");
    }
  }
  return s;
}

std::optional<ReviewScript> ReviewScript::FromFile(const std::string& path, std::string* error) {
  const FileText file = ReadFile(path, 64 * 1024);
  if (!file.ok()) {
    if (error) *error = FileError(path, file);
    return std::nullopt;
  }
  // Collected locally so that the path can be put in front, and so that a null error pointer needs
  // no special case.
  std::string why;
  std::optional<ReviewScript> s = FromJson(file.text, &why);
  if (!s && error) *error = path + ": " + why;
  return s;
}

DesktopReview::DesktopReview() : s_(std::make_shared<State>()) { s_->owner = this; }
DesktopReview::DesktopReview(ReviewScript script) : DesktopReview() { s_->script = script; }
// Clients may still hold the State, so the back pointer has to be cleared here.
DesktopReview::~DesktopReview() { s_->owner = nullptr; }

std::unique_ptr<ReviewClient> DesktopReview::CreateClient() { return std::make_unique<DesktopClient>(s_); }

void DesktopReview::Tick() {
  const double now = unscaledTime();
  // Taken out first: completing may lead a caller to ask again within this tick.
  std::vector<State::Request> requests;
  // erase returns the following element, so the iterator moves on by itself only past entries that
  // stay; the order of asking is kept.
  for (auto it = s_->pendingRequests.begin(); it != s_->pendingRequests.end();) {
    if (it->due <= now) {
      requests.push_back(std::move(*it));
      it = s_->pendingRequests.erase(it);
    } else {
      ++it;
    }
  }
  for (State::Request& r : requests) {
    const ReviewErrorCode code = s_->script.requestError;
    r.request->Complete(code, code == ReviewErrorCode::NoError
                                  ? std::optional<ReviewInfo>(ReviewInfo{"stand-in-" + std::to_string(s_->nextToken++)})
                                  : std::nullopt);
  }
  // Completed in place, unlike the requests: Complete on a launch only sets flags, so no caller's
  // code runs that could change this list during the loop.
  for (auto it = s_->pendingLaunches.begin(); it != s_->pendingLaunches.end();) {
    if (it->due <= now) {
      it->op->Complete(s_->script.launchSucceeds);
      Log::Info(std::string("review: the review sheet closed (") + (s_->script.launchSucceeds ? "success" : "failed") +
                ")");
      it = s_->pendingLaunches.erase(it);
    } else {
      ++it;
    }
  }
}

void DesktopReview::SetScript(ReviewScript script) { s_->script = script; }
const ReviewScript& DesktopReview::script() const { return s_->script; }
int DesktopReview::requests() const { return s_->requests; }
int DesktopReview::launches() const { return s_->launches; }

}  // namespace zem::sdk
