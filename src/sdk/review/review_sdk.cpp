/*
 * Holds what the review implementations have in common, the null implementation, and the
 * per-engine access functions. The request and launch handles are shared between caller and
 * implementation: the implementation completes them once and the caller polls them. Null clients
 * file their handles in a Pending shared with NullReview, whose next Tick fails them all.
 */
#include "sdk/review/review_sdk.hpp"

#include <utility>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/enum_names.hpp"
#include "engine/core/log.hpp"
#include "sdk/review/desktop_review.hpp"
#include "sdk/seam/sdk_seam.hpp"

namespace zem::sdk {
namespace {

using Seam = SdkSeam<ReviewSdk, DesktopReview, NullReview, SystemOrder::kReviewSdk>;

// The names the stand-in's scripts and the log use.
constexpr EnumName<ReviewErrorCode> kCodeNames[] = {
    {ReviewErrorCode::NoError, "NoError"},
    {ReviewErrorCode::ErrorRequestingFlow, "ErrorRequestingFlow"},  // the request for the flow failed
    {ReviewErrorCode::ErrorLaunchingFlow, "ErrorLaunchingFlow"},    // the flow was had but did not launch
};

}  // namespace

const char* ReviewErrorCodeName(ReviewErrorCode code) { return NameOf(kCodeNames, code, "Unknown"); }

std::optional<ReviewErrorCode> ReviewErrorCodeFromName(const std::string& name) { return ValueOf(kCodeNames, name); }

// The first result stands, so a handle that a caller has seen done does not change afterwards.
void ReviewFlowRequest::Complete(ReviewErrorCode error, std::optional<ReviewInfo> info) {
  if (done_) return;
  done_ = true;
  error_ = error;
  // Information passed along with an error code is dropped, so a failed request never offers any
  // to launch with.
  info_ = error == ReviewErrorCode::NoError ? std::move(info) : std::nullopt;
  // Keeps the rule that done with NoError means Info() has a value: Complete(NoError, nullopt)
  // yields a ReviewInfo with an empty token.
  if (error == ReviewErrorCode::NoError && !info_) info_ = ReviewInfo{};
}

void ReviewLaunchOperation::Complete(bool successful) {
  if (done_) return;
  done_ = true;
  successful_ = successful;
}

// The null implementation answers at the next frame start, like any other.
struct NullReview::Pending {
  std::vector<std::shared_ptr<ReviewFlowRequest>> requests;
  std::vector<std::shared_ptr<ReviewLaunchOperation>> launches;
};

namespace {
class NullClient : public ReviewClient {
 public:
  // Sharing ownership keeps the lists valid whichever goes first, the client or the NullReview.
  explicit NullClient(std::shared_ptr<NullReview::Pending> p) : p_(std::move(p)) {}
  std::shared_ptr<ReviewFlowRequest> RequestReviewFlow() override {
    auto r = std::make_shared<ReviewFlowRequest>();
    p_->requests.push_back(r);
    return r;
  }
  std::shared_ptr<ReviewLaunchOperation> LaunchReviewFlow(const ReviewInfo&) override {
    auto op = std::make_shared<ReviewLaunchOperation>();
    p_->launches.push_back(op);
    return op;
  }

 private:
  std::shared_ptr<NullReview::Pending> p_;
};
}  // namespace

std::unique_ptr<ReviewClient> NullReview::CreateClient() {
  // Made for the first client and reused by later ones, so one Tick answers them all; until then
  // Tick has nothing to do.
  if (!pending_) pending_ = std::make_shared<Pending>();
  return std::make_unique<NullClient>(pending_);
}

void NullReview::Tick() {
  if (!pending_) return;
  // The lists are emptied before anything completes, so each handle is answered in one Tick only,
  // and the references held here end with this call.
  auto requests = std::move(pending_->requests);
  auto launches = std::move(pending_->launches);
  pending_->requests.clear();
  pending_->launches.clear();
  for (auto& r : requests) r->Complete(ReviewErrorCode::ErrorRequestingFlow, std::nullopt);
  for (auto& op : launches) op->Complete(false);
}

namespace Review {
ReviewSdk& Of(Engine& engine) { return Seam::Of(engine); }
ReviewSdk& Use(Engine& engine, std::unique_ptr<ReviewSdk> sdk) { return Seam::Use(engine, std::move(sdk)); }
DesktopReview* StandIn(const Engine& engine) { return Seam::StandIn(engine); }
DesktopReview& UseStandIn(Engine& engine) {
  // The cast holds because the object just handed to Use is a DesktopReview.
  return static_cast<DesktopReview&>(Seam::Use(engine, std::make_unique<DesktopReview>()));
}

}  // namespace Review

}  // namespace zem::sdk
